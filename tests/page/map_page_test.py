"""geodata-map --tiles' page in a real browser, opened from file://: the tiles drawn, the line
under the pointer, go-to, a link's view, file names shown as text, and a clean console.

map_page_test.py GEODATA_MAP"""

import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from cdp_browser import Browser, decode_png

WIDTH, HEIGHT = 1000, 700
# The map fills the page but for the side panel on the right and the line at the bottom.
MAP_WIDTH, MAP_HEIGHT = WIDTH - 320, HEIGHT - 24
CX, CY = MAP_WIDTH // 2, MAP_HEIGHT // 2
ODD_NAME = "<img src=x onerror=alert(1)>_conv.dat"
DOT = " \u00b7 "


def height(region_x, i, j):
    return (i * 7 + j * 3 + region_x * 11) % 300 - 40


def region_file(region_x, region_y, columns):
    """A region whose first columns are stored: flat blocks, heights by height(), water at 20."""
    data = bytearray([region_x, region_y]) + struct.pack("<HH", 0x80, 0x10) + bytes(12)
    for i in range(columns):
        for j in range(256):
            data += struct.pack("<Hhh", 0, height(region_x, i, j), 20)
    return bytes(data)


def make_world(folder):
    os.makedirs(folder)
    for name, data in (("20_18_conv.dat", region_file(20, 18, 256)),
                       ("21_18_conv.dat", region_file(21, 18, 256)),
                       ("22_19_conv.dat", region_file(22, 19, 100)),
                       (ODD_NAME, region_file(21, 19, 50))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


class PageTests:
    def __init__(self, browser, folder):
        self.browser = browser
        self.index = "file://" + os.path.join(folder, "index.html")
        self.folder = folder
        self.failures = []

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)

    def open_view(self, fragment):
        self.browser.open(self.index + fragment)
        self.wait_for_tiles()

    def wait_for_tiles(self):
        # Every tile asked for is in and faded in.
        self.browser.wait_for(
            "(() => { const t = [...document.querySelectorAll('.leaflet-tile')];"
            " return t.length > 0 && t.every(e => e.classList.contains('leaflet-tile-loaded') &&"
            " getComputedStyle(e).opacity === '1'); })()")

    def clip(self, x, y, w, h):
        data = self.browser.send("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x, "y": y, "width": w, "height": h, "scale": 1}})["data"]
        return decode_png(base64.b64decode(data))[2]

    def tile(self, z, x, y):
        with open(os.path.join(self.folder, "tiles", str(z), str(x), str(y) + ".png"), "rb") as f:
            return decode_png(f.read())[2]

    def line(self):
        self.browser.wait_for("!document.getElementById('line').textContent.includes('reading')")
        return self.browser.evaluate("document.getElementById('line').textContent")

    def test_tiles_drawn_at_one_pixel_a_block(self):
        # Centred on 20_18's centre at zoom 8: block (i, j) of 20_18 at (CX - 128 + i, CY - 128 + j).
        self.open_view("#x=16384&y=16384&z=8")
        tile = self.tile(8, 20, 18)
        first = 20  # away from the borders and the label at the top left corner
        got = self.clip(CX - 128 + first, CY - 128 + first, 216, 216)
        mismatched = sum(got[j][4 * i:4 * i + 3] != tile[first + j][4 * (first + i):4 * (first + i) + 3]
                         for j in range(216) for i in range(216))
        self.check(mismatched == 0, "tiles at zoom 8: %d of 216 x 216 pixels differ" % mismatched)

    def test_enlarged_sharp(self):
        # At zoom 10 a block is 4 x 4 pixels of its one colour: block (128, 128) at (CX, CY).
        self.open_view("#x=16384&y=16384&z=10")
        tile = self.tile(8, 20, 18)
        got = self.clip(CX, CY, 8, 8)
        blurred = [(x, y) for y in range(8) for x in range(8)
                   if got[y][4 * x:4 * x + 3] != tile[128 + y // 4][4 * (128 + x // 4):4 * (128 + x // 4) + 3]]
        self.check(not blurred, "zoom 10: pixels not their block's colour: %s" % blurred[:5])

    def test_pointer_line(self):
        self.open_view("#x=16384&y=16384&z=10")
        # The middle of block (133, 135) of 20_18: 64 units into it each way.
        self.browser.move_mouse(CX + 4 * 5 + 2, CY + 4 * 7 + 2)
        expected = DOT.join(["x=17088 y=17344", "region 20_18", "block 133, 135", "flat",
                             "height %d" % height(20, 133, 135), "water 20"])
        line = self.line()
        self.check(line == expected, "pointer line: %r, expected %r" % (line, expected))
        # Over the cut-short file's square, past its 50 columns: no block values, its status.
        self.browser.send("Page.navigate", {"url": self.index + "#x=49152&y=49152&z=10"})
        self.browser.wait_for("location.hash === '#x=49152&y=49152&z=10'")
        self.browser.move_mouse(CX + 2, CY + 2)
        line = self.line()
        expected = DOT.join(["x=49216 y=49216", "region 21_19", "block 128, 128", "incomplete"])
        self.check(line == expected, "pointer line past the stored blocks: %r" % line)

    def go_to(self, text):
        self.browser.evaluate("document.getElementById('goto-text').value = %r;"
                              "document.getElementById('goto').requestSubmit()" % text)

    def test_go_to(self):
        self.open_view("")
        for text, fragment in (("1000 2000", "#x=1000&y=2000&z=8"),
                               ("21_18", "#x=49152&y=16384&z=8"),
                               ("21_18 3 4", "#x=33152&y=512&z=8"),
                               ("22_19, 10; 20\tcopied line", "#x=66816&y=35328&z=8")):
            self.go_to(text)
            try:
                self.browser.wait_for("location.hash === %r" % fragment, timeout=5)
            except AssertionError:
                self.check(False, "go-to %r: %s" % (text, self.browser.evaluate("location.hash")))
        for text, error in (("here", "expected X Y (world units), xx_yy (a region) or xx_yy I J (a block)"),
                            ("21_18 256 0", "a block of a region is 0 to 255 each way"),
                            ("0 -40000", "outside the world: regions 20_18 to 22_19")):
            self.go_to(text)
            shown = self.browser.evaluate("document.getElementById('goto-error').textContent")
            self.check(shown == error, "go-to %r: %r" % (text, shown))

    def test_link_opens_its_view(self):
        self.open_view("#x=40000&y=20096&z=9")
        self.browser.move_mouse(CX, CY)
        line = self.line()
        self.check(line.startswith("x=40000 y=20096" + DOT + "region 21_18"), "link: %r" % line)
        self.check(self.browser.evaluate("location.hash") == "#x=40000&y=20096&z=9",
                   "the link's view was not kept")

    def test_file_names_are_text(self):
        self.open_view("#x=49152&y=49152&z=8")
        items = self.browser.evaluate(
            "[...document.querySelectorAll('#problems li')].map(li => li.textContent)")
        self.check(any(item.startswith("w/" + ODD_NAME) for item in items),
                   "problem list: %r" % items)
        # Its frame's tip on hover.
        self.browser.move_mouse(CX + 100, CY + 100)
        self.browser.wait_for("document.querySelector('.frame-tip') !== null")
        tip = self.browser.evaluate("document.querySelector('.frame-tip').textContent")
        self.check(tip.startswith("w/" + ODD_NAME + "\nincomplete: holds 12800 whole blocks"),
                   "frame tip: %r" % tip)
        self.check(self.browser.evaluate("document.querySelector('img[src=x]') === null"),
                   "a file's name became markup")

    def run(self):
        for name in sorted(dir(self)):
            if name.startswith("test_"):
                try:
                    getattr(self, name)()
                except Exception as error:  # one failing test does not stop the others
                    self.failures.append("%s: %s" % (name, error))
        problems = self.browser.problems()
        self.check(not problems, "the console: %s" % problems)
        return self.failures


def main():
    geodata_map = sys.argv[1]
    work = tempfile.mkdtemp(prefix="vardok-map-page-")
    try:
        make_world(os.path.join(work, "w"))
        run = subprocess.run([geodata_map, "w", "--tiles", "map"], cwd=work)
        if run.returncode != 1:  # the cut-short file is not ok
            print("geodata-map --tiles exited %d" % run.returncode)
            return 1
        browser = Browser(WIDTH, HEIGHT)
        try:
            failures = PageTests(browser, os.path.join(work, "map")).run()
        finally:
            browser.close()
        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
