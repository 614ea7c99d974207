#!/usr/bin/env python3
"""The leaderboard pages in headless Chromium, at a phone's width and a desktop's.

Starts the fixture service, opens /leaderboard at 360x800 and 1280x800 and checks what a reader
sees: 100 rows with the ranks the API gives, no sideways scrolling, hostile names shown as text,
the period tabs and a player's page. Writes a screenshot of each width into --shots.

Exits 77 (skipped) only when Chromium or its driver cannot start here.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def start_browser(profile):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        print("SKIP: python3-selenium is not installed (%s)" % e)
        sys.exit(SKIP)
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver") or (os.path.exists("/usr/bin/chromedriver") and "/usr/bin/chromedriver")
    if not browser or not driver:
        print("SKIP: Chromium or its driver is not installed (chromium, chromium-driver)")
        sys.exit(SKIP)
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--hide-scrollbars", "--user-data-dir=" + profile, "--window-size=1280,800"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run its sandbox as root
    try:
        return webdriver.Chrome(service=Service(driver), options=options)
    except Exception as e:  # the driver reports a browser that cannot start in many ways
        print("SKIP: Chromium cannot start here: %s" % str(e).splitlines()[0])
        sys.exit(SKIP)


def set_width(driver, width, height, mobile):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def api(base, path):
    with urllib.request.urlopen(base + path, timeout=10) as reply:
        return json.loads(reply.read().decode("utf-8"))


def check_page(driver, base, width, height, shots):
    from selenium.webdriver.common.by import By

    label = "%dx%d" % (width, height)
    set_width(driver, width, height, width < 600)
    driver.get(base + "/leaderboard?lang=en")
    check("Leaderboard" in driver.title, label + ": the page did not load (title %r)" % driver.title)

    expected = api(base, "/api/v1/leaderboard?limit=100")
    rows = driver.find_elements(By.CSS_SELECTOR, "tbody tr")
    check(len(rows) == 100, "%s: %d rows, not 100" % (label, len(rows)))
    ranks = [int(r.find_element(By.CSS_SELECTOR, ".plate").text) for r in rows]
    check(ranks == [e["rank"] for e in expected["entries"]], label + ": ranks differ from the API's: %r" % ranks[:10])
    check(ranks[:5] == [1, 2, 3, 3, 5], label + ": tied players do not share their rank: %r" % ranks[:5])

    scroll = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
    check(scroll[0] <= scroll[1], "%s: the page scrolls sideways (%d wide in a %d view)" % (label, scroll[0], scroll[1]))
    check(driver.execute_script("return document.scripts.length") == 0, label + ": the page runs a script")

    # Hostile names are text in their own cell, which stays between its rank and its time.
    names = [b.get_attribute("textContent") for b in driver.find_elements(By.CSS_SELECTOR, "td.name bdi")]
    for name in ("<script>", "مرحبا بكم", "שלום", "A&B\"'"):
        check(name in names, "%s: the name %r is not shown as text (names: %r)" % (label, name, names[:8]))
    for row in rows[:6]:
        cells = row.find_elements(By.TAG_NAME, "td")
        xs = [c.rect["x"] for c in cells]
        check(xs == sorted(xs) and cells[2].rect["x"] + cells[2].rect["width"] <= width + 0.5,
              "%s: a row's cells are out of order or off the page: %r" % (label, xs))

    os.makedirs(shots, exist_ok=True)
    shot = os.path.join(shots, "leaderboard-%d.png" % width)
    check(driver.save_screenshot(shot), label + ": no screenshot")
    print("wrote " + shot)

    # The week's tab, then a player's page from its first row, and the way back.
    tab = driver.find_element(By.LINK_TEXT, "This week")
    tab.click()
    check("period=week" in driver.current_url, label + ": the week's tab went to " + driver.current_url)
    current = driver.find_element(By.CSS_SELECTOR, "nav a[aria-current]")
    check(current.text == "This week", label + ": the current tab is %r" % current.text)
    check("Personal bests set this week" in driver.find_element(By.CSS_SELECTOR, ".about").text,
          label + ": the week's page does not say what it lists")
    week = api(base, "/api/v1/leaderboard?period=week")
    week_rows = driver.find_elements(By.CSS_SELECTOR, "tbody tr .plate")
    check(len(week_rows) == min(100, week["entrants"]),
          "%s: %d rows on the week's page for %d entrants" % (label, len(week_rows), week["entrants"]))
    driver.find_element(By.LINK_TEXT, "All time").click()
    link = driver.find_element(By.CSS_SELECTOR, "tbody tr td.name a")
    name = link.find_element(By.TAG_NAME, "bdi").get_attribute("textContent")
    link.click()
    check("/leaderboard/players/" in driver.current_url, label + ": the player link went to " + driver.current_url)
    heading = driver.find_element(By.CSS_SELECTOR, ".card h2 bdi").get_attribute("textContent")
    check(heading == name, "%s: the player page is for %r, not %r" % (label, heading, name))
    scroll = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
    check(scroll[0] <= scroll[1], "%s: the player page scrolls sideways" % label)
    if width < 600:
        driver.save_screenshot(os.path.join(shots, "leaderboard-player-%d.png" % width))
    driver.find_element(By.CSS_SELECTOR, "a.back").click()
    check(driver.current_url.endswith("/leaderboard?period=all&lang=en"), label + ": back went to " + driver.current_url)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()

    fixture = subprocess.Popen([args.fixture], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    profile = tempfile.mkdtemp(prefix="zindrel-chromium-")
    driver = None
    try:
        port = fixture.stdout.readline().strip()
        check(port.isdigit(), "the fixture service did not start")
        base = "http://127.0.0.1:" + port
        driver = start_browser(profile)
        driver.set_page_load_timeout(30)
        for width in (360, 1280):
            check_page(driver, base, width, 800, args.shots)
    finally:
        if driver is not None:
            driver.quit()
        fixture.stdin.close()
        try:
            fixture.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fixture.kill()
        shutil.rmtree(profile, ignore_errors=True)
    print("leaderboard pages pass at 360x800 and 1280x800")


if __name__ == "__main__":
    main()
