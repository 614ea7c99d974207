#!/usr/bin/python3
"""The web edition in headless Chromium, served by the reference ranking service.

The page loads from the service below /play/; the scripted player registers, plays a game and
submits it; the service then holds the time the page showed. A reload of the same browser
profile goes straight to the title under the same name (the saves and the device identifier
survived), and pictures of the title and of the game are written to --shots.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import struct
import xml.etree.ElementTree as ET
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

PLAY_BOUND_S = 240  # the whole round: registration, tutorial, 100 targets, result, ranking
NAME = "WEBPLAY"
# The web views' frames that can be seen over the top fifth of the canvas, and where they are.
FRAMES_OVER_TOP = """
const canvas = document.getElementById('canvas').getBoundingClientRect();
const bottom = canvas.top + canvas.height * 0.2;
return Array.from(document.querySelectorAll('iframe')).filter((f) => {
  const r = f.getBoundingClientRect(), style = getComputedStyle(f);
  return style.display !== 'none' && style.visibility !== 'hidden' && r.width > 0 && r.height > 0 &&
         r.top < bottom && r.bottom > canvas.top;
}).map((f) => [f.src, Math.round(f.getBoundingClientRect().top), Math.round(f.getBoundingClientRect().height)]);
"""
# The icon strip's frame at the title's foot, shown once its page has come.
STRIP_SHOWN = """
const canvas = document.getElementById('canvas').getBoundingClientRect();
return Array.from(document.querySelectorAll('iframe')).some((f) => {
  const r = f.getBoundingClientRect();
  return getComputedStyle(f).display !== 'none' && r.height > 0 && r.top > canvas.top + canvas.height * 0.7;
});
"""
CANVAS_PIXELS = """
const r = document.getElementById('canvas').getBoundingClientRect(), d = window.devicePixelRatio || 1;
return [r.left * d, r.top * d, r.right * d, r.bottom * d].map(Math.round);
"""
AUDIO_STATE = "return Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"


def fail(message, log=None):
    print("FAIL: " + message)
    if log:
        print("--- the page's log (last 60 lines) ---")
        print("\n".join(log[-60:]))
    sys.exit(1)


def start_service(server, page, houseads, work):
    args = [server, "--port", "0", "--db", os.path.join(work, "ranking.db"), "--web-edition", page]
    if houseads:
        args += ["--house-ads", houseads]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().strip()
    if not line.isdigit():
        proc.kill()
        fail("the service printed no port: %r" % line)
    return proc, int(line)


def get(url, gzip=False):
    request = urllib.request.Request(url, headers={"Accept-Encoding": "gzip"} if gzip else {})
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, dict(reply.headers), reply.read()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), b""


def top_list(base):
    form = urllib.parse.urlencode({"kvs": "Zindrel", "mode": "0"}).encode()
    with urllib.request.urlopen(base + "/dravik/kvs_top100_2_2.php", data=form, timeout=10) as reply:
        root = ET.fromstring(reply.read())
    return [(item.findtext("name"), int(item.findtext("score"))) for item in root.iter("item")]


def browser(profile):
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=480,860", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)


def page_log(driver):
    return driver.execute_script("return window.zindrelLog || []")


def wait_for(driver, condition, bound_s, what):
    deadline = time.monotonic() + bound_s
    while time.monotonic() < deadline:
        log = page_log(driver)
        if condition(log):
            return log
        time.sleep(0.1)
    fail("no %s within %d s" % (what, bound_s), page_log(driver))


def has(log, text):
    return any(text in line for line in log)


def png_rows(data):
    """The rows of an 8-bit, non-interlaced RGB or RGBA PNG (as Chromium writes them): width,
    bytes per pixel and one bytearray per row."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("a PNG of depth %d, colour type %d" % (depth, colour))
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, bpp, rows


def see_through_rows(png, rect):
    """The rows of the picture where some pixel inside rect (left, top, right, bottom) is not
    opaque: the page lies on an opaque background, so any such pixel is a hole in what it drew."""
    width, bpp, rows = png_rows(png)
    if bpp == 3:
        return []
    left, top, right, bottom = max(0, rect[0]), max(0, rect[1]), min(width, rect[2]), min(len(rows), rect[3])
    return [y for y in range(top, bottom)
            if any(rows[y][x * 4 + 3] != 255 for x in range(left, right))]


# Places of the title in fractions of the canvas, each with the colour drawn over a patch of
# pixels around it: the highlights of the start button and the body of the ranking button. A
# renderer that swaps channels, blends wrongly or misplaces the picture misses them.
TITLE_COLOURS = [((0.228, 0.460), (0x44, 0xBB, 0x77)), ((0.698, 0.467), (0x44, 0xBB, 0x77)),
                 ((0.624, 0.635), (0xFF, 0x99, 0x44))]


def colour_misses(png, rect, places, tolerance=2, radius=2):
    """The places (fractions of rect, left, top, right, bottom) whose patch of pixels is not
    the colour expected, each with a colour that was seen there instead."""
    width, bpp, rows = png_rows(png)
    misses = []
    for (fx, fy), want in places:
        cx = round(rect[0] + fx * (rect[2] - rect[0]))
        cy = round(rect[1] + fy * (rect[3] - rect[1]))
        for y in range(max(0, cy - radius), min(len(rows), cy + radius + 1)):
            row = rows[y]
            seen = [tuple(row[x * bpp:x * bpp + 3]) for x in range(max(0, cx - radius), min(width, cx + radius + 1))]
            wrong = [c for c in seen if any(abs(a - b) > tolerance for a, b in zip(c, want))]
            if wrong:
                misses.append(((fx, fy), want, wrong[0]))
                break
    return misses


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--houseads", default="")
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="zindrel-web-")
    service, port = start_service(args.server, args.page, args.houseads, work)
    base = "http://127.0.0.1:%d" % port
    driver = None
    try:
        # The route: the page, its types, the compressed copy, and nothing outside the folder.
        status, headers, _ = get(base + "/play")
        if status != 200 or "text/html" not in headers.get("Content-Type", ""):
            fail("/play does not lead to the page: %d %s" % (status, headers))
        status, headers, body = get(base + "/play/zindrel.wasm", gzip=True)
        if status != 200 or headers.get("Content-Type") != "application/wasm" or \
                headers.get("Content-Encoding") != "gzip" or body[:2] != b"\x1f\x8b":
            fail("the wasm is not sent compressed with its type: %d %s" % (status, headers))
        for bad in ("/play/../main.cpp", "/play/%2e%2e/x", "/play/.hidden", "/play/missing.js"):
            if get(base + bad)[0] != 404:
                fail("%s is served" % bad)

        profile = tempfile.mkdtemp(prefix="zindrel-chromium-")
        driver = browser(profile)
        driver.get(base + "/play/?autoplay=1&seed=19&name=" + NAME)
        log = wait_for(driver, lambda l: has(l, "autoplay: game"), 60, "game")
        # The frames are drawn by the page's own WebGL renderer, not by SDL's.
        if not has(log, "WEB: WebGL batch renderer"):
            fail("the page does not draw with its WebGL renderer", log)
        time.sleep(3.0)
        driver.save_screenshot(os.path.join(args.shots, "game.png"))
        log = wait_for(driver, lambda l: has(l, "autoplay: ranking list"), PLAY_BOUND_S, "ranking list")
        for phase in ("autoplay: register", "autoplay: tutorial", "autoplay: result new record"):
            if not has(log, phase):
                fail("the round never reached '%s'" % phase, log)
        # Until the first touch the browser holds the sound back: the round's effects were left
        # unplayed, not piled up on the mixer's channels to sound all at once at that touch.
        if has(log, "AUDIO: no free channel"):
            fail("the round's effects piled up while the sound was held back", log)
        shown = [m.group(1) for m in (re.search(r"autoplay: the result shows (\d+(?:\.\d+)?)", l) for l in log) if m]
        if not shown:
            fail("the page showed no result time", log)
        shown_ms = round(float(shown[-1]) * 1000)
        rows = top_list(base)
        if (NAME, shown_ms) not in rows:
            fail("the service holds %r, not %s at %d ms" % (rows, NAME, shown_ms), log)
        uuid = driver.execute_script("return localStorage.getItem('zindrel.uuid')")
        # Every save is in IndexedDB before the page goes.
        deadline = time.monotonic() + 10
        while driver.execute_script("return window.zindrelSavesFlushing()") and time.monotonic() < deadline:
            time.sleep(0.1)

        # The same browser again: straight to the title, the same player. The player takes its
        # time now, so that the title stands still for its picture.
        driver.get(base + "/play/?autoplay=1&seed=19&interval=4000")
        log = wait_for(driver, lambda l: has(l, "autoplay: title"), 60, "title after the reload")
        deadline = time.monotonic() + 10
        while not driver.execute_script(STRIP_SHOWN) and time.monotonic() < deadline:
            time.sleep(0.1)
        if not driver.execute_script(STRIP_SHOWN):
            fail("the title shows no icon strip", page_log(driver))
        time.sleep(1.0)
        title = driver.get_screenshot_as_png()
        with open(os.path.join(args.shots, "title.png"), "wb") as out:
            out.write(title)
        # The frame at the foot lies over the canvas: the canvas is seen whole around it, with no
        # band of it missing anywhere (as one the frame's size at the top once was).
        canvas_rect = driver.execute_script(CANVAS_PIXELS)
        holes = see_through_rows(title, canvas_rect)
        if holes:
            fail("the title's picture is see-through over the canvas in %d rows, %d to %d" %
                 (len(holes), holes[0], holes[-1]), page_log(driver))
        misses = colour_misses(title, canvas_rect, TITLE_COLOURS)
        if misses:
            fail("the title's picture is not the colour expected at %r" % misses, page_log(driver))
        # The house ad has closed by now: no frame of a web view lies over the title's top (its
        # banner and header), neither left behind by the ad nor shown before its page came.
        over = driver.execute_script(FRAMES_OVER_TOP)
        if over:
            fail("frames over the title's top after the house ad: %r" % over, page_log(driver))
        log = page_log(driver)
        if has(log, "autoplay: register") or has(log, "RegisterWebAPI"):
            fail("the reload registered again", log)
        if driver.execute_script("return localStorage.getItem('zindrel.uuid')") != uuid:
            fail("the device identifier changed across the reload", log)
        if not has(log, "LoginWebAPI"):
            fail("the reload did not log in as the saved player", log)

        # The sound starts with the first touch (the browser allows it no sooner): a click on the
        # title's empty upper part.
        canvas = driver.find_element(By.ID, "canvas")
        ActionChains(driver).move_to_element_with_offset(canvas, 0, -int(canvas.size["height"] * 0.3)).click().perform()
        deadline = time.monotonic() + 5
        while driver.execute_script(AUDIO_STATE) != "running" and time.monotonic() < deadline:
            time.sleep(0.1)
        if driver.execute_script(AUDIO_STATE) != "running":
            fail("no sound after the first touch: %s" % driver.execute_script(AUDIO_STATE), page_log(driver))
        print("web page: registered, played %d ms, ranked, reloaded to the title" % shown_ms)
    finally:
        if driver is not None:
            driver.quit()
        service.terminate()
        try:
            service.wait(timeout=10)
        except subprocess.TimeoutExpired:
            service.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
