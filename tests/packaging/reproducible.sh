#!/usr/bin/env bash
# Builds the last commit's packages in two clones, in folders of different
# names and lengths, the second started seconds after the first, and checks
# that every package, its .sha256 and the Windows program are the same bytes in
# both, and that each .sha256 matches its package. Needs the tools of
# tests/packaging/check.sh, which installs them.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/../.."

work=$PWD/build/reproducible
rm -rf "$work"
mkdir -p "$work"
commit=$(git rev-parse HEAD)
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "note: the working tree has changes; the clones build the last commit, $commit" >&2
fi

# One throwaway certificate for code signing, which both clones sign with.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
    -days 2 -subj "/CN=dump2obj throwaway signer" -addext extendedKeyUsage=codeSigning 2>/dev/null
openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" \
    -out "$work/signer.p12" -passout pass:throwaway-password

# build_clone DIR: a clone of the commit in DIR, its four packages built there, and the
# Windows packages signed in build/signed.
build_clone() {
    git clone --quiet --no-hardlinks "$PWD" "$1"
    git -C "$1" checkout --quiet --detach "$commit"
    (
        cd "$1"
        # As a release is made: no time given from outside, none left over from the caller.
        unset SOURCE_DATE_EPOCH
        cmake --preset windows >/dev/null
        cmake --build --preset windows --parallel 4 >/dev/null
        cpack --preset windows >/dev/null
        DUMP2OBJ_SIGN_PKCS12=$work/signer.p12 DUMP2OBJ_SIGN_PASSWORD=throwaway-password \
            cpack --config build/windows/CPackConfig.cmake -B build/signed >/dev/null
        cmake --preset program >/dev/null
        cmake --build --preset program --parallel 4 >/dev/null
        cpack --preset linux >/dev/null
    )
}

echo "first clone: $(date -u +%T)"
build_clone "$work/first"
# The second starts at least two seconds after the first is done, so that a time of day
# written into any file would differ.
sleep 2
echo "second clone: $(date -u +%T)"
build_clone "$work/the-second-clone-in-a-longer-folder"
echo "done: $(date -u +%T)"

first=$work/first/build
second=$work/the-second-clone-in-a-longer-folder/build
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/program/CMakeCache.txt")
packages=(windows/dump2obj-$version-win64.zip windows/dump2obj-$version-win64-setup.exe
          program/dump2obj_${version}_amd64.deb program/dump2obj-$version-Linux.tar.gz)
passed=0
failed=0
# same WHAT FILE: FILE is the same in both clones' builds.
same() {
    if cmp "$first/$2" "$second/$2"; then
        passed=$((passed + 1))
        echo "ok: $1 is the same in both clones"
    else
        failed=$((failed + 1))
        echo "FAIL: $1 differs between the clones" >&2
    fi
}
for package in "${packages[@]}"; do
    same "$package" "$package"
    same "$package.sha256" "$package.sha256"
    if [[ $(cat "$first/$package.sha256") == "$(cd "$(dirname "$first/$package")" &&
        sha256sum "$(basename "$package")")" ]]; then
        passed=$((passed + 1))
        echo "ok: $package.sha256 matches $package"
    else
        failed=$((failed + 1))
        echo "FAIL: $package.sha256 does not match $package" >&2
    fi
done
for package in "${packages[@]:0:2}"; do
    signed=signed/${package#windows/}
    same "$signed, signed" "$signed"
done
same "the Windows program as built, windows/dump2obj.exe" windows/dump2obj.exe
same "the Linux program as built, program/dump2obj" program/dump2obj
echo "reproducible: $passed passed, $failed failed"
((failed == 0))
