#!/usr/bin/env bash
# The two Debian packages, built as a distribution would build them (Release, Debian's hardening
# flags) in build-packages/, checked by Debian's own tools, then unpacked into a temporary root and
# run from there with the build tree out of reach: the service, and the game's scripted first run
# against it.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT_DIR=$PWD
BUILD=build-packages
JOBS=${JOBS:-$(nproc)}
# Every hardening Debian knows, bind-now among them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZINDREL_WERROR=ON -DZINDREL_BUILD_TESTS=OFF -DZINDREL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
rm -rf "$BUILD/debs"
(cd "$BUILD" && cpack -G DEB -B "$ROOT_DIR/$BUILD/debs" >/dev/null)
GAME_DEB=$(ls "$BUILD"/debs/zindrel_*.deb)
SERVER_DEB=$(ls "$BUILD"/debs/zindrel-ranking-server_*.deb)

work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  [ -d "$ROOT_DIR/$BUILD.away" ] && mv "$ROOT_DIR/$BUILD.away" "$ROOT_DIR/$BUILD"
  rm -rf "$work"
}
trap cleanup EXIT

echo "packages: lintian"
lintian --fail-on error --info "$GAME_DEB" "$SERVER_DEB"

root=$work/root
for deb in "$GAME_DEB" "$SERVER_DEB"; do
  dpkg -x "$deb" "$root"
done

echo "packages: desktop-file-validate, appstreamcli validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
for size in 48 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/org.zindrel.Zindrel.png" | grep -q "$size x $size" ||
    { echo "packages: the ${size}x${size} icon is missing or has another size"; exit 1; }
done

echo "packages: systemd-analyze verify"
# The units name /usr/bin; here the program lies in the unpacked root, and so does its manual page.
units=$work/units
mkdir -p "$units"
for unit in "$root"/usr/lib/systemd/system/*.service; do
  sed "s|/usr/bin/zindrel-ranking-server|$root/usr/bin/zindrel-ranking-server|" "$unit" >"$units/$(basename "$unit")"
done
cp "$units/zindrel-ranking-server@.service" "$units/zindrel-ranking-server@47801.service"
verify=$(MANPATH="$root/usr/share/man" systemd-analyze verify "$units/zindrel-ranking-server.service" \
  "$units/zindrel-ranking-server@47801.service" 2>&1) || true
if [ -n "$verify" ]; then
  echo "$verify"
  exit 1
fi

echo "packages: the unpacked service and the game's first run, without the build tree"
mv "$ROOT_DIR/$BUILD" "$ROOT_DIR/$BUILD.away"
"$root/usr/bin/zindrel-ranking-server" --port 0 --db "$work/ranking.db" >"$work/port" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 50); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { cat "$work/service.log"; exit 1; }
url="http://127.0.0.1:$port"
# The house-ad icons come from the service's own share folder.
curl -fsS -o /dev/null "$url/api/production/icon/app_61.png"
# A PostgreSQL store loads its module from the unpacked tree: with no server to reach, the client
# library itself answers, not the loader.
if "$root/usr/bin/zindrel-ranking-server" --port 0 --db postgresql://127.0.0.1:1/none >"$work/pg.log" 2>&1 ||
   ! grep -q "cannot connect to the database" "$work/pg.log"; then
  echo "packages: the service did not reach PostgreSQL through its store module"
  cat "$work/pg.log"
  exit 1
fi

timeout 300 "$root/usr/games/zindrel" --headless --autoplay --autoplay-name PKG --seed 19 --frames 20000 \
  --data "$work/data" --ranking-url "$url" >"$work/game.log" 2>&1 || { tail -50 "$work/game.log"; exit 1; }
for phase in register title tutorial game "result new record" "ranking list" done; do
  grep -q "autoplay: $phase\$" "$work/game.log" || { echo "packages: the first run never reached '$phase'"; tail -50 "$work/game.log"; exit 1; }
done
if grep -q "running without a host" "$work/game.log"; then
  echo "packages: the game did not find its Java host"
  exit 1
fi
"$root/usr/games/zindrel-tool" ranking rank --data "$work/data" --ranking-url "$url" >"$work/rank.log" 2>&1
grep -q "^rank = 1$" "$work/rank.log" || { cat "$work/rank.log"; exit 1; }
echo "packages: ok"
