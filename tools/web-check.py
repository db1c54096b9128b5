#!/usr/bin/env python3
"""The web build against the native one, in headless Chromium.

For each demo of the site (build/web/site): the native program runs headless
with the virtual clock and a key script and leaves its screenshot; the page
runs the same program with the same settings, and the canvas as the program
left graphics mode must equal that screenshot, up to a few pixels where the
demo's floating point goes through the C library's sin and cos.  Then the
demo runs again with the keyboard, Esc ends it and the menu must be back.

With --speed it also measures frames per second of reliefview and tubeview,
unpaced, in the page and natively.

  tools/web-check.py --native build/default --site build/web/site
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import Browser, Server  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each demo's key script and how many pixels may differ from the native
# picture.  tubeview's tables and reliefview's light path go through sin,
# cos and atan2, whose last bits differ between the two C libraries.
DEMOS = {
    "tubeview": ("wait 2s; 3; wait 1s; Esc", 0),
    "reliefview": ("wait 2s; Esc", 0),
    "frondview": ("Esc", 0),
    "scrollview": ("wait 2s; Right; wait 1s; Esc", 0),
    "drawdemo": ("Space; Esc", 0),
    "textdemo": ("Esc", 0),
    "paintview": ("wait 3s; Esc", 0),
}
# The mouse scripts of the demos that take one: a stroke, a box and a fill.
MOUSE = {
    "paintview": "move 100 100; press left; wait 60ms; move 200 150; wait 60ms; move 300 120; wait 60ms; "
                 "release left; wait 60ms; move 187 12; press left; wait 60ms; release left; wait 60ms; "
                 "move 60 300; press left; wait 60ms; move 200 400; wait 60ms; release left; wait 60ms; "
                 "move 477 12; press left; wait 60ms; release left; wait 60ms; move 100 350; "
                 "press left; wait 60ms; release left",
}
# Banked cards as well, whose window the web build's machine keeps as a copy.
BANKED = [("drawdemo", "vbe12"), ("tubeview", "split"), ("reliefview", "vbe12"), ("scrollview", "vbe12")]
SPEED_DEMOS = {"reliefview": "wait 300s; Esc", "tubeview": "wait 300s; Esc"}

# Runs in the page: the picture of leaving graphics mode against the native
# one at `url`.
COMPARE = """
(async (url) => {
  const canvas = orbex.lastPicture();
  if (!canvas) return {size: [0, 0], differ: -1};
  const image = new Image();
  image.src = url;
  await image.decode();
  const w = canvas.width, h = canvas.height;
  if (image.width !== w || image.height !== h)
    return {size: [w, h], native: [image.width, image.height], differ: w * h};
  const scratch = document.createElement("canvas");
  scratch.width = w; scratch.height = h;
  const context = scratch.getContext("2d");
  context.drawImage(image, 0, 0);
  const want = context.getImageData(0, 0, w, h).data;
  const got = canvas.getContext("2d").getImageData(0, 0, w, h).data;
  let differ = 0, first = null;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
      if (first === null) first = [(i / 4) % w, Math.floor(i / 4 / w)];
      ++differ;
    }
  }
  return {size: [w, h], differ, first};
})
"""


def native_run(program, keys, screenshot, card="vbe2", mouse=None):
    if mouse is None:
        mouse = MOUSE.get(os.path.basename(program), "")
    env = dict(os.environ, ORBEX_DISPLAY="headless", ORBEX_CLOCK="virtual", ORBEX_KEYS=keys,
               ORBEX_CARD=card, ORBEX_MOUSE=mouse)
    if screenshot:
        env["ORBEX_SCREENSHOT"] = screenshot
    start = time.monotonic()
    subprocess.run([program], cwd=ROOT, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def js(value):
    return json.dumps(value)


def within(expression, seconds=120):
    """A promise of `expression` that fails once `seconds` have gone by."""
    return ("Promise.race([%s, new Promise((_, fail) => setTimeout(() => "
            "fail(new Error('no end after %d s')), %d))])" % (expression, seconds, seconds * 1000))


def run_demo(browser, name, settings):
    return browser.evaluate(within("orbex.run(%s, %s)" % (js(name), js(settings))))


def check_picture(browser, name, keys, allowed, native_dir, shots, card="vbe2"):
    shot = "%s-%s.png" % (name, card)
    native_run(os.path.join(native_dir, name), keys, os.path.join(shots, shot), card)
    try:
        ended = run_demo(browser, name, {"clock": "virtual", "card": card, "keys": keys,
                                         "mouse": MOUSE.get(name, ""), "unpaced": True})
    except RuntimeError as error:
        print("%-10s FAIL  %s: %s" % (name, card, error))
        return False
    result = browser.evaluate("(%s)(%s)" % (COMPARE, js("check/" + shot)))
    ok = ended["code"] == 0 and 0 <= result["differ"] <= allowed
    print("%-10s %s  %s, exit %d, %d x %d, %d pixels differ (at most %d)%s" % (
        name, "ok  " if ok else "FAIL", card, ended["code"], result["size"][0], result["size"][1],
        result["differ"], allowed,
        ", first at %s" % result["first"] if result.get("first") else ""))
    return ok


def check_escape(browser, name):
    browser.evaluate("window.orbexRun = orbex.run(%s, {})" % js(name) + ", true")
    deadline = time.time() + 60
    while browser.evaluate("orbex.shownPictures()") < 30:
        if time.time() > deadline:
            print("%-10s FAIL  no pictures in the canvas" % name)
            return False
        time.sleep(0.1)
    browser.key("Escape", "Escape", 27)
    try:
        ended = browser.evaluate(within("window.orbexRun", 30))
    except RuntimeError as error:
        print("%-10s FAIL  Esc: %s" % (name, error))
        return False
    menu = browser.evaluate("orbex.isMenuShown() && getComputedStyle("
                            "document.getElementById('menu')).display !== 'none'")
    ok = ended["code"] == 0 and menu
    print("%-10s %s  Esc ended it (exit %d), menu %s" % (
        name, "ok  " if ok else "FAIL", ended["code"], "shown" if menu else "not shown"))
    return ok


# paintview's Box tool chosen and a box dragged with the page's own mouse
# events, at these picture pixels, against the native run of the same
# clicks as a mouse script.
POINTER_DRAG = [("pressed", 203, 12), ("released", 203, 12), ("moved", 100, 100), ("pressed", 100, 100),
                ("held", 180, 200), ("held", 250, 300), ("released", 250, 300)]


def check_pointer(browser, native_dir, shots):
    script = "; wait 60ms; ".join(
        item for kind, x, y in POINTER_DRAG
        for item in (["move %d %d" % (x, y)] + ([] if kind in ("moved", "held") else
                                                ["press left" if kind == "pressed" else "release left"])))
    shot = "paintview-pointer.png"
    native_run(os.path.join(native_dir, "paintview"), "wait 2s; Esc", os.path.join(shots, shot), mouse=script)
    browser.evaluate("window.orbexRun = orbex.run('paintview', {clock: 'virtual'}), true")
    deadline = time.time() + 60
    while browser.evaluate("orbex.shownPictures()") < 30:
        if time.time() > deadline:
            print("paintview  FAIL  pointer: no pictures in the canvas")
            return False
        time.sleep(0.1)
    box = browser.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                           " return [r.left, r.top, r.width / 640, r.height / 480]; })()")
    for kind, x, y in POINTER_DRAG:
        page_x, page_y = box[0] + (x + 0.5) * box[2], box[1] + (y + 0.5) * box[3]
        event = {"pressed": "mousePressed", "released": "mouseReleased"}.get(kind, "mouseMoved")
        browser.mouse(event, page_x, page_y, "left" if kind != "moved" else "none")
        time.sleep(0.15)
    browser.key("Escape", "Escape", 27)
    try:
        ended = browser.evaluate(within("window.orbexRun", 30))
    except RuntimeError as error:
        print("paintview  FAIL  pointer: %s" % error)
        return False
    result = browser.evaluate("(%s)(%s)" % (COMPARE, js("check/" + shot)))
    ok = ended["code"] == 0 and result["differ"] == 0
    print("paintview  %s  the page's mouse events drew what the script did natively: %d pixels differ%s" % (
        "ok  " if ok else "FAIL", result["differ"],
        ", first at %s" % result["first"] if result.get("first") else ""))
    return ok


def measure_speed(browser, name, keys, native_dir):
    frames = run_demo(browser, name, {"clock": "virtual", "keys": keys, "unpaced": True})
    page = frames["polls"] / frames["seconds"]
    seconds = native_run(os.path.join(native_dir, name), keys, None)
    native = frames["polls"] / seconds  # the same frames: the same script
    print("%-10s %.0f frames/s in the page, %.0f natively (%.2f of native)" % (
        name, page, native, page / native))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--native", default=os.path.join(ROOT, "build/default"))
    parser.add_argument("--site", default=os.path.join(ROOT, "build/web/site"))
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--speed", action="store_true", help="measure frames per second too")
    parser.add_argument("--page-shot", help="a PNG of the page with tubeview's picture")
    args = parser.parse_args()

    shots = os.path.join(args.site, "check")
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    demos = [d for d in DEMOS if os.path.exists(os.path.join(args.site, d + ".js"))]
    server = Server(args.site)
    browser = Browser(args.chromium)
    ok = True
    try:
        browser.open(server.url + "index.html", ready="typeof orbex == 'object'")
        for name in demos:
            keys, allowed = DEMOS[name]
            ok &= check_picture(browser, name, keys, allowed, args.native, shots)
            ok &= check_escape(browser, name)
        if "paintview" in demos:
            ok &= check_pointer(browser, args.native, shots)
        for name, card in BANKED:
            if name in demos:
                keys, allowed = DEMOS[name]
                ok &= check_picture(browser, name, keys, allowed, args.native, shots, card)
        if args.speed:
            for name, keys in SPEED_DEMOS.items():
                if name in demos:
                    measure_speed(browser, name, keys, args.native)
        sizes = {d: sum(os.path.getsize(os.path.join(args.site, d + ext))
                        for ext in (".js", ".wasm", ".data")
                        if os.path.exists(os.path.join(args.site, d + ext))) for d in demos}
        page = os.path.getsize(os.path.join(args.site, "index.html"))
        print("download: page %d KiB; %s" % (page // 1024, ", ".join(
            "%s %d KiB" % (d, n // 1024) for d, n in sizes.items())))
        if args.page_shot and "tubeview" in demos:
            # A second into the demo, the help text still showing.
            browser.evaluate("window.orbexRun = orbex.run('tubeview', {clock: 'virtual'}), true")
            while browser.evaluate("orbex.shownPictures()") < 60:
                time.sleep(0.05)
            browser.screenshot(args.page_shot)
            browser.key("Escape", "Escape", 27)
            browser.evaluate("window.orbexRun")
    finally:
        browser.close()
        server.close()
    if not ok:
        print("web check: the page does not match the native programs (lines marked FAIL)")
        return 1
    print("web check: every demo matches its native picture and ends by Esc")
    return 0


if __name__ == "__main__":
    sys.exit(main())
