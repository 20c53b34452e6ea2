# The checks of show_demo_tour.sh on screenshots of the `show` window and on saved states:
#   end SHOT                the shot shows the demo's end screen (exit status)
#   done-pixel SHOT         prints the window pixel of the end screen's DONE button in the shot
#   tour SHOTS_DIR AFTER    the demo's series: captions, the ghost cursor over case and screen,
#                           the end screen in the last shots, and none after DONE
#   states BEFORE AFTER     the two saved states hold the same settings
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screenshot import load  # noqa: E402


class Shot:
    def __init__(self, path):
        self.w, self.h, self.data = load(path)
        k = self.w / 870.0
        # The screen's pixels: (37.5, 42.5, 645 x 495) of the 870-unit design, whole pixels.
        self.x0, self.y0 = math.floor(37.5 * k), math.floor(42.5 * k)
        self.x1, self.y1 = math.ceil(682.5 * k), math.ceil(537.5 * k)

    def rgb(self, x, y):
        i = (y * self.w + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def dot(self, dx, dy):
        # A dot's pixel on the screen's 256 x 184 dots, 2.4 units apart about the centre. The
        # picture's curvature moves a dot by under 8 px as far out as the end screen's buttons;
        # the boxes below keep that far inside what they measure.
        pitch = (self.x1 - self.x0) * 2.4 / 645.0
        return (self.x0 + (self.x1 - self.x0) / 2 + pitch * (dx - 128),
                self.y0 + (self.y1 - self.y0) / 2 + pitch * (dy - 92))

    def lit_share(self, x0, y0, x1, y1):
        # The share of pixels in the box that show a lit dot (every other pixel each way).
        n = lit = 0
        for y in range(int(y0), int(y1), 2):
            for x in range(int(x0), int(x1), 2):
                n += 1
                lit += self.rgb(x, y)[0] > 140
        return lit / max(n, 1)

    def edges(self):
        # Rows with a lit run of 400 px or more (gaps of a few pixels between dots bridged): the
        # edges of a caption panel, drawn straight across it. The header's rule is shorter.
        rows = []
        for y in range(self.y0, self.y1):
            row = y * self.w * 3
            # A row lit on fewer than 45 of its samples 8 px apart holds no such run.
            if sum(self.data[row + x * 3] > 140 for x in range(self.x0, self.x1, 8)) < 45:
                continue
            best = run = gap = 0
            for x in range(self.x0, self.x1, 2):
                if self.data[row + x * 3] > 140:
                    run += gap + 2
                    gap = 0
                else:
                    gap += 2
                    if gap > 4:
                        best, run, gap = max(best, run), 0, 0
            if max(best, run) >= 400:
                rows.append(y)
        groups = []  # (first row, last row) of neighbouring rows
        for y in rows:
            if groups and y - groups[-1][1] <= 2:
                groups[-1][1] = y
            else:
                groups.append([y, y])
        return [(a + b) / 2 for a, b in groups]

    def panels(self):
        # Caption panels as (upper edge, lower edge): edges 40 to 150 px apart (a box of one line
        # is 19 dots high, the end screen 48).
        e = self.edges()
        return [(a, b) for i, a in enumerate(e) for b in e[i + 1:] if 40 <= b - a <= 150]

    def case_cursor(self):
        # Pixels right of the screen in the ghost cursor's own colours over the case: its edge
        # 255,190,90 and its fill 120,70,15 (240,150,40 pressed). The case has none of them.
        colours = ((255, 190, 90), (120, 70, 15), (240, 150, 40))
        d, n = self.data, 0
        for y in range(0, self.h, 2):
            row = y * self.w * 3
            for i in range(row + (self.x1 + 6) * 3, row + self.w * 3, 6):
                r, g, b = d[i], d[i + 1], d[i + 2]
                n += any(abs(r - c[0]) <= 4 and abs(g - c[1]) <= 4 and abs(b - c[2]) <= 4 for c in colours)
        return n

    def white_hot(self):
        # Screen pixels of dots lit above full level, whiter than any text: the ghost cursor's
        # edge (and a selected target, the opening edge of a caption).
        d, pts = self.data, []
        for y in range(self.y0, self.y1, 2):
            row = y * self.w * 3
            for x in range(self.x0, self.x1, 2):
                i = row + x * 3
                if d[i] >= 250 and d[i + 1] >= 245 and d[i + 2] >= 195:
                    pts.append((x, y))
        return pts

def end_button(shot, i, top):
    # End-screen button i (0 WATCH AGAIN, 1 DONE) in pixels, for the box at the top (y 44 half
    # dots) or at the bottom (336 - 96 = 240): the box is 404 half dots wide at x 54, its buttons
    # 26 high, 62 below its top, DONE 76 wide at x 366, WATCH AGAIN 160 wide at x 70.
    y = (44 if top else 240) + 62
    x, width = (70, 160) if i == 0 else (366, 76)
    ax, ay = shot.dot(x / 2, y / 2)
    bx, by = shot.dot((x + width) / 2, (y + 26) / 2)
    return ax, ay, bx, by


def end_screen(shot):
    # The end screen's place (True at the top, False at the bottom) or None: DONE, the default
    # button, filled; WATCH AGAIN only framed, dark inside but for its letters.
    for top in (False, True):
        ax, ay, bx, by = end_button(shot, 1, top)
        done = shot.lit_share(ax + 8, ay + 6, bx - 8, by - 6)
        ax, ay, bx, by = end_button(shot, 0, top)
        again = shot.lit_share(ax + 10, ay + 8, bx - 10, by - 8)
        if done > 0.75 and again < 0.6:
            return top
    return None


def tour(folder, after_path):
    names = sorted(os.listdir(folder))
    shots = [Shot(os.path.join(folder, n)) for n in names]
    if len(shots) < 20:
        sys.exit(f"only {len(shots)} shots of the demo")
    ends = [end_screen(s) for s in shots]
    last = len(shots) - 3
    if any(e is None for e in ends[last:]):
        sys.exit("the last shots do not show the end screen with DONE")
    playing = [s for s, e in zip(shots[:last], ends[:last]) if e is None]

    # A caption at the top (the first steps) and one at the bottom (the middle steps); the
    # search stops once it found both, the edges being the slow part.
    top = bottom = None
    for i, s in enumerate(playing):
        if top is not None and bottom is not None:
            break
        for a, b in s.panels():
            if top is None and a < s.y0 + (s.y1 - s.y0) / 3:
                top = i
            if bottom is None and b > s.y0 + 2 * (s.y1 - s.y0) / 3:
                bottom = i
    print(f"caption panels: at the top in shot {top}, at the bottom in shot {bottom} of {len(playing)}")
    if top is None or bottom is None:
        sys.exit("no caption at the top or none at the bottom while the demo played")

    case = [s.case_cursor() for s in shots]
    print(f"cursor colours over the case: most {max(case)} while playing, most {max(case[last:])} on the end screen")
    if max(case[:last]) < 25:
        sys.exit("no ghost cursor over the case")
    if max(case[last:]) > 4:
        sys.exit("the cursor's colours over the case on the end screen (the case itself has them?)")

    # The cursor alone over the screen: all white-hot pixels in one box about the size of its
    # 8 x 12 dot sprite (about 23 x 35 px), seen in two places at least 80 px apart (the first
    # step drags its target up 12 dB).
    places = []
    for s in playing:
        pts = s.white_hot()
        if len(pts) < 6:
            continue
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        if max(xs) - min(xs) <= 36 and max(ys) - min(ys) <= 46 and max(ys) - min(ys) >= 12:
            places.append(((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2))
    print(f"the cursor alone over the screen in {len(places)} shots: {[(round(x), round(y)) for x, y in places]}")
    if not places:
        sys.exit("no ghost cursor over the screen")
    if max(math.dist(p, q) for p in places for q in places) < 80:
        sys.exit("the ghost cursor over the screen did not move")

    after = Shot(after_path)
    if end_screen(after) is not None or after.panels():
        sys.exit("the end screen is still up after the click on DONE")
    print("end screen in the last shots, gone after DONE")


def states(before_path, after_path):
    # The settings of a saved state: the root's attributes and every parameter's value.
    def read(path):
        text = open(path, "rb").read().decode("latin-1")
        root = re.search(r"<RavelStrike ([^>]*)>", text)
        if root is None:
            sys.exit(f"no state in {path}")
        attributes = dict(re.findall(r'(\w+)="([^"]*)"', root.group(1)))
        values = dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]*)"', text))
        return attributes, values
    (ra, va), (rb, vb) = read(before_path), read(after_path)
    if len(va) < 20:
        sys.exit(f"only {len(va)} parameters in the state from before")
    changed = [f"{k}: {va.get(k)} -> {vb.get(k)}" for k in sorted(set(va) | set(vb)) if va.get(k) != vb.get(k)]
    changed += [f"@{k}: {ra.get(k)} -> {rb.get(k)}" for k in sorted(set(ra) | set(rb)) if ra.get(k) != rb.get(k)]
    print(f"{len(va)} parameters and {len(ra)} attributes compared")
    if changed:
        sys.exit("changed by the demo: " + "; ".join(changed))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "end":
        sys.exit(0 if end_screen(Shot(sys.argv[2])) is not None else 1)
    elif mode == "done-pixel":
        shot = Shot(sys.argv[2])
        top = end_screen(shot)
        if top is None:
            sys.exit("no end screen")
        ax, ay, bx, by = end_button(shot, 1, top)
        print(round((ax + bx) / 2), round((ay + by) / 2))
    elif mode == "tour":
        tour(sys.argv[2], sys.argv[3])
    elif mode == "states":
        states(sys.argv[2], sys.argv[3])
    else:
        sys.exit(f"unknown mode {mode}")
