#!/usr/bin/python3
"""Tumbler (the thumbnailer service of Thunar and the desktops that use it) makes the
thumbnail of a 200-line MAG file through the project's thumbnailer entry.

A private session bus and a tumblerd of their own run with HOME, the XDG directories and
TMPDIR inside WORK: share/thumbnailers holds the entry, share/mime the MIME type, PATH
leads to a stand-in `korumi` that notes its runs and runs the tool of the build.
gdk-pixbuf there knows MAG files through the project's loader, as on a desktop where both
are installed, so tumbler's own gdk-pixbuf plugin competes for image/x-mag and the entry's
priority decides: the stand-in must have made the thumbnail. The thumbnail is then read from tumbler's cache: a 640 x 200
picture of 200 lines is 128 x 80 there, its quarters in their colours.

usage: tumbler_test.py WORK TOOL THUMBNAILER MIME_XML PIXBUF_LOADER QUERY_LOADERS TUMBLERD
"""
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import time

from gi.repository import Gio, GLib
from PIL import Image

BUS_NAME = "org.freedesktop.thumbnails.Thumbnailer1"
OBJECT_PATH = "/org/freedesktop/thumbnails/Thumbnailer1"
# The colours of the picture's quarters: top left, top right, bottom left, bottom right.
QUARTERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
WAIT_SECONDS = 20


def fail(message):
    print("tumbler_test: " + message, file=sys.stderr)
    sys.exit(1)


def make_picture(work, tool):
    """A 640 x 200 MAG file of 200 lines: a PNG whose pixels are twice as tall as wide."""
    picture = Image.new("P", (640, 200))
    picture.putpalette([level for colour in QUARTERS for level in colour])
    for index, (left, top) in enumerate([(0, 0), (320, 0), (0, 100), (320, 100)]):
        picture.paste(index, (left, top, left + 320, top + 100))
    png = os.path.join(work, "picture.png")
    picture.save(png, dpi=(144, 72))
    mag = os.path.join(work, "pictures", "picture.mag")
    os.makedirs(os.path.dirname(mag))
    done = subprocess.run([tool, "tomag", png, "-o", mag], capture_output=True, text=True)
    if done.returncode != 0:
        fail("tomag: " + done.stderr)
    return mag


def calls_file(work):
    return os.path.join(work, "korumi-calls.log")


def make_environment(work, tool, thumbnailer, mime_xml, loader, query_loaders):
    share = os.path.join(work, "share")
    cache = os.path.join(work, "loaders.cache")
    env = {
        "HOME": os.path.join(work, "home"),
        "XDG_CACHE_HOME": os.path.join(work, "cache"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_DATA_DIRS": share + ":/usr/share",
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "TMPDIR": os.path.join(work, "tmp"),
        "PATH": os.path.join(work, "bin") + ":/usr/bin:/bin",
        "GDK_PIXBUF_MODULE_FILE": cache,
        "LANG": "C.UTF-8",
    }
    for name in ("HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"):
        os.makedirs(env[name])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    # The entry runs `korumi`: a stand-in that notes each run before it runs the build's
    # tool shows which thumbnailer tumbler chose (its gdk-pixbuf plugin reads MAG files
    # through the project's loader, to the same size).
    os.makedirs(os.path.join(work, "bin"))
    stand_in = os.path.join(work, "bin", "korumi")
    with open(stand_in, "w") as script:
        script.write('#!/bin/sh\necho "$*" >> %s\nexec %s "$@"\n' %
                     (shlex.quote(calls_file(work)), shlex.quote(os.path.abspath(tool))))
    os.chmod(stand_in, 0o755)
    os.makedirs(os.path.join(share, "thumbnailers"))
    shutil.copy(thumbnailer, os.path.join(share, "thumbnailers"))
    os.makedirs(os.path.join(share, "mime", "packages"))
    shutil.copy(mime_xml, os.path.join(share, "mime", "packages"))
    subprocess.run(["update-mime-database", os.path.join(share, "mime")], env=env, check=True)
    with open(cache, "w") as out:
        subprocess.run([query_loaders, loader], stdout=out, env=env, check=True)
    return env


def has_owner(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)),
                          GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def queue_and_wait(bus, uri):
    """Asks for the normal thumbnail of `uri`; the signals of the request, in order."""
    loop = GLib.MainLoop()
    handle = [None]
    signals = []

    def on_signal(_bus, _sender, _path, _interface, name, parameters):
        values = parameters.unpack()
        signals.append((name, values))
        if name == "Finished" and values[0] == handle[0]:
            loop.quit()

    bus.signal_subscribe(BUS_NAME, "org.freedesktop.thumbnails.Thumbnailer1", None, OBJECT_PATH,
                         None, Gio.DBusSignalFlags.NONE, on_signal)
    reply = bus.call_sync(BUS_NAME, OBJECT_PATH, "org.freedesktop.thumbnails.Thumbnailer1",
                          "Queue", GLib.Variant("(asasssu)", ([uri], ["image/x-mag"], "normal",
                                                              "default", 0)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    handle[0] = reply.unpack()[0]
    GLib.timeout_add_seconds(WAIT_SECONDS, loop.quit)
    loop.run()
    return [(name, values) for name, values in signals if values[0] == handle[0]]


def check_thumbnail(env, uri, signals):
    names = [name for name, _ in signals]
    errors = [values for name, values in signals if name == "Error"]
    if errors:
        fail("tumbler failed: %s" % (errors,))
    if "Finished" not in names:
        fail("no Finished signal within %d s (signals: %s)" % (WAIT_SECONDS, names))
    if "Ready" not in names:
        fail("no Ready signal (signals: %s)" % names)
    path = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "normal",
                        hashlib.md5(uri.encode()).hexdigest() + ".png")
    if not os.path.exists(path):
        fail("no thumbnail at " + path)
    with Image.open(path) as thumbnail:
        if thumbnail.size != (128, 80):
            fail("the thumbnail is %d x %d, not 128 x 80" % thumbnail.size)
        rgb = thumbnail.convert("RGB")
        for colour, (x, y) in zip(QUARTERS, [(32, 20), (96, 20), (32, 60), (96, 60)]):
            if rgb.getpixel((x, y)) != colour:
                fail("the pixel at %d,%d is %s, not %s" % (x, y, rgb.getpixel((x, y)), colour))
        if thumbnail.info.get("Thumb::URI") != uri:
            fail("the thumbnail is of %s, not %s" % (thumbnail.info.get("Thumb::URI"), uri))


def main():
    if len(sys.argv) != 8:
        fail("usage: tumbler_test.py WORK TOOL THUMBNAILER MIME_XML PIXBUF_LOADER QUERY_LOADERS "
             "TUMBLERD")
    work, tool, thumbnailer, mime_xml, loader, query_loaders, daemon_path = sys.argv[1:]
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = make_environment(work, tool, thumbnailer, mime_xml, loader, query_loaders)
    mag = make_picture(work, tool)
    uri = Gio.File.new_for_path(mag).get_uri()

    bus_daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                  stdout=subprocess.PIPE, text=True, env=env,
                                  stderr=open(os.path.join(work, "dbus-daemon.log"), "w"))
    service = None
    try:
        address = bus_daemon.stdout.readline().strip()
        if not address:
            fail("dbus-daemon gave no address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        service = subprocess.Popen([daemon_path], env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(work, "tumblerd.log"), "w"))
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        deadline = time.monotonic() + WAIT_SECONDS
        while not has_owner(bus, BUS_NAME):
            if service.poll() is not None or time.monotonic() > deadline:
                fail("tumblerd did not take %s (see %s/tumblerd.log)" % (BUS_NAME, work))
            time.sleep(0.05)
        check_thumbnail(env, uri, queue_and_wait(bus, uri))
        calls = open(calls_file(work)).read() if os.path.exists(calls_file(work)) else ""
        if not any(line.startswith("thumbnail ") and mag in line for line in calls.splitlines()):
            fail("tumbler did not run `korumi thumbnail` (its gdk-pixbuf plugin made the "
                 "thumbnail?); runs: %r" % calls)
    finally:
        for process in (service, bus_daemon):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()
    print("tumbler_test: a 128 x 80 thumbnail of " + uri)


if __name__ == "__main__":
    main()
