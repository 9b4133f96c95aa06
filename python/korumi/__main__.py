"""python3 -m korumi: two small entry points over the module.

    python3 -m korumi info FILE        what a MAG file's header says
    python3 -m korumi topng IN OUT     a MAG file to the PNG file korumi topng writes
                                       (-f replaces an existing OUT)
"""

import argparse
import os
import sys
import tempfile

from . import Error, decode_mag, info, write_png


def _shown(text):
    # Header texts come from the file: controls (ESC, CR, C1) would drive the terminal,
    # so they are shown as escapes.
    return "".join(c if c.isprintable() or c == " " else c.encode("unicode_escape").decode()
                   for c in text)


def _info(args):
    with open(args.file, "rb") as f:
        facts = info(f.read())
    screen = [name for key, name in (("two_hundred_lines", "200 lines (pixels twice as tall)"),
                                     ("eight_colours", "8 colours"),
                                     ("digital_palette", "digital palette")) if facts[key]]
    lines = [
        f"file: {_shown(args.file)}",
        f"size: {facts['width']} x {facts['height']}",
        f"colours: {16 if facts['bits'] == 4 else 256}",
        f"machine: {_shown(facts['machine'])}",
        f"user: {_shown(facts['user'])}",
        f"comment: {_shown(facts['comment'])}",
        f"screen: {', '.join(screen) or 'none'}",
        f"file size: {facts['file_size']}",
    ]
    if not facts["decodable"]:
        lines.append(f"not decodable: {facts['reason']}")
    print("\n".join(lines))
    return 0 if facts["decodable"] else 1


def _topng(args):
    # As the tool: an existing name is replaced only when asked to.
    if not args.force and os.path.lexists(args.output):
        raise Error(f"{args.output}: exists; -f replaces it")
    with open(args.input, "rb") as f:
        png = write_png(decode_mag(f.read()), double_lines=args.aspect)
    # Made whole beside the output, then renamed into place: a failure leaves no part file.
    directory = os.path.dirname(os.path.abspath(args.output))
    with tempfile.NamedTemporaryFile(dir=directory, prefix=".korumi-", delete=False) as tmp:
        try:
            tmp.write(png)
            tmp.close()
            os.chmod(tmp.name, 0o666 & ~_umask())
            os.replace(tmp.name, args.output)
        except BaseException:
            os.unlink(tmp.name)
            raise
    return 0


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m korumi",
                                     description="MAG pictures through the korumi module")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("info", help="what a MAG file's header says")
    p.add_argument("file")
    p.set_defaults(run=_info)
    p = commands.add_parser("topng", help="a MAG file to a PNG file")
    p.add_argument("--aspect", action="store_true",
                   help="a 200-line picture's every line twice")
    p.add_argument("-f", "--force", action="store_true", help="replace an existing OUTPUT")
    p.add_argument("input")
    p.add_argument("output")
    p.set_defaults(run=_topng)
    args = parser.parse_args(argv)
    try:
        return args.run(args)
    except BrokenPipeError:
        # The reader of the output went away (`| head`): nothing more to say to it.
        sys.stdout = None
        return 1
    except (Error, OSError) as e:
        name = getattr(e, "filename", None) or getattr(args, "file", None) or args.input
        reason = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
        print(f"korumi: {_shown(str(name))}: {reason}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
