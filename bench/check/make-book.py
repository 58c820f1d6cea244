#!/usr/bin/python3
"""Writes a generated book for timing `bookpack check`: PAGES pages (20,000 by default)
of about 3 KB, each with a dozen links to other pages (some to their anchors), a picture,
a style sheet and inline CSS, plus a record. Usage: make-book.py DIR [PAGES]; then
  time build/bookpack check --record DIR/record.txt DIR/pages"""

import os
import random
import sys

WORDS = ("lamp keeper tower light beam shore rock storm fog harbour lens signal night "
         "wave ship coast cliff island bell ladder").split()


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rnd = random.Random(1)
    os.makedirs(os.path.join(out, "pages", "images"), exist_ok=True)
    with open(os.path.join(out, "record.txt"), "w") as f:
        f.write("Generated;Bench;page00000.htm;2024;;;;;;Back;Forward;Reload;Home;Stop;"
                "Find;Print;About;14737632;-2147483630;;;;;;;;")
    with open(os.path.join(out, "pages", "style.css"), "w") as f:
        f.write("body { background: url(images/paper.gif) }\nh1 { color: navy }\n")
    with open(os.path.join(out, "pages", "images", "paper.gif"), "wb") as f:
        f.write(b"GIF89a")
    for i in range(pages):
        links = []
        for k in range(12):
            j = (i + 1) % pages if k == 0 else rnd.randrange(pages)
            anchor = "#s%d" % rnd.randrange(3) if k % 4 == 1 else ""
            links.append('<a href="page%05d.htm%s">%s</a>' % (j, anchor, rnd.choice(WORDS)))
        paras = []
        for s in range(3):
            text = " ".join(rnd.choice(WORDS) for _ in range(100))
            paras.append('<h2 id="s%d">Part %d</h2>\n<p style="margin: 0">%s</p>' % (s, s, text))
        with open(os.path.join(out, "pages", "page%05d.htm" % i), "w") as f:
            f.write('<html><head><title>Page %d</title>\n'
                    '<link rel="stylesheet" href="style.css">\n'
                    '<style>p { background: url(images/paper.gif) }</style></head><body>\n'
                    '<h1>Page %d</h1>\n<img src="images/paper.gif">\n%s\n<p>%s</p>\n'
                    '</body></html>\n' % (i, i, "\n".join(paras), " ".join(links)))


if __name__ == "__main__":
    main()
