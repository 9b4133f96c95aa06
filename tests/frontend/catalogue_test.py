#!/usr/bin/python3
"""The English catalogue against the sources: lupdate reads the sources into a copy of it,
which must then hold a finished translation for every text and no text the sources no
longer have; each translation keeps its source's placeholders and line breaks, has one
Latin access key where the source has access keys, and no Japanese characters.
Usage: catalogue_test.py LUPDATE SOURCE_DIR CATALOGUE [LUPDATE_OPTION...]"""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

JAPANESE = re.compile("[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]")
PLACEHOLDER = re.compile(r"%\d+")
ACCESS_KEY = re.compile(r"&(?!&)(.)")


def text_of(element):
    """The element's text with the characters lupdate writes as <byte value="xd"/>."""
    if element is None:
        return ""
    text = element.text or ""
    for child in element:
        if child.tag == "byte":
            text += chr(int(child.get("value").lstrip("x"), 16))
        text += child.tail or ""
    return text


def faults_of(catalogue):
    faults = []
    for context in ElementTree.parse(catalogue).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = text_of(message.find("source"))
            translation = message.find("translation")
            english = text_of(translation)
            where = f"{name}: {source!r}"
            state = translation.get("type") if translation is not None else "unfinished"
            if state in ("vanished", "obsolete"):
                faults.append(f"{where}: no longer in the sources")
                continue
            if state == "unfinished" or not english:
                faults.append(f"{where}: no finished English translation")
                continue
            if JAPANESE.search(english):
                faults.append(f"{where}: Japanese left in {english!r}")
            if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(english)):
                faults.append(f"{where}: placeholders differ in {english!r}")
            if source.count("\n") != english.count("\n"):
                faults.append(f"{where}: line breaks differ in {english!r}")
            keys = ACCESS_KEY.findall(english)
            if ACCESS_KEY.search(source) and (len(keys) != 1 or not keys[0].isascii()
                                              or not keys[0].isalpha()):
                faults.append(f"{where}: not one Latin access key in {english!r}")
    return faults


def main():
    lupdate, sources, catalogue, *options = sys.argv[1:]
    with tempfile.TemporaryDirectory() as scratch:
        copy = f"{scratch}/catalogue.ts"
        shutil.copyfile(catalogue, copy)
        run = subprocess.run([lupdate, *options, sources, "-ts", copy],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr, sep="\n", file=sys.stderr)
            return 1
        faults = faults_of(copy)
    for fault in faults:
        print(f"FAIL: {fault}", file=sys.stderr)
    if faults:
        print("Renew the catalogue with `cmake --build build --target wkaprone_lupdate` "
              f"and translate what it marks unfinished in {catalogue}.", file=sys.stderr)
        return 1
    print("catalogue_test: every text has its English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
