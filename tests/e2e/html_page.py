"""Reads a page of kdw2 --stats --html as a browser's parser does (html5lib, strict: any parse
error ends it with status 1) and prints what the tests compare.

  html_page.py table PAGE ID     the rows of table ID, a line a row, its cells joined by commas
  html_page.py skeleton PAGE     every element with its attributes, a line each, no text
  html_page.py text PAGE TAG     the text of each TAG element, a line each
"""
import sys

import html5lib


def parse(path):
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    with open(path, "rb") as page:
        try:
            tree = parser.parse(page)
        except html5lib.html5parser.ParseError as error:
            sys.exit(f"{path}: not well-formed HTML5: {error}")
    if parser.documentEncoding != "utf-8":
        sys.exit(f"{path}: read as {parser.documentEncoding}, not as UTF-8")
    return tree


def text(element):
    return "".join(element.itertext())


def table(tree, table_id):
    found = tree.findall(f".//table[@id='{table_id}']")
    if len(found) != 1:
        sys.exit(f"{len(found)} tables with the id {table_id}")
    for row in found[0].iter("tr"):
        print(",".join(text(cell) for cell in row if cell.tag in ("th", "td")))


def skeleton(tree):
    for element in tree.iter():
        attributes = " ".join(f"{name}={value!r}" for name, value in sorted(element.attrib.items()))
        print(f"{element.tag} {attributes}".rstrip())


def main():
    command, path = sys.argv[1], sys.argv[2]
    tree = parse(path)
    if command == "table":
        table(tree, sys.argv[3])
    elif command == "skeleton":
        skeleton(tree)
    elif command == "text":
        for element in tree.iter(sys.argv[3]):
            print(text(element))
    else:
        sys.exit(f"unknown command {command}")


main()
