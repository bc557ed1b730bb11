#!/usr/bin/env bash
# Checks that two tsmuxer builds write the same bytes: every film given (default: the test
# media of BUILD_DIR and the speed table's sources, where they exist) muxed by both, as a TS
# file, as a --blu-ray tree, split in parts and as a tree split in clips, compared with cmp.
# For a change that should leave outputs as they were. Not a test: run it by hand.
#
#   benchmarks/mux_identity.sh OLD_TSMUXER NEW_TSMUXER [FILM.mkv...]
#
# WORK (default /tmp/korvane-mux-identity) holds the outputs while they are compared.
set -euo pipefail
old=$1
new=$2
shift 2
work=${WORK:-/tmp/korvane-mux-identity}
films=("$@")
if [ ${#films[@]} -eq 0 ]; then
    for f in build/tests/media/{film,dts,big,manyrefs,small,ac3-640}.mkv \
        /tmp/korvane-speed-bench/film.mkv /tmp/korvane-speed-table/{qp12,filmlike}.mkv; do
        [ -s "$f" ] && films+=("$f")
    done
fi
mkdir -p "$work"
failed=0
checked=0
for film in "${films[@]}"; do
    # The film's tracks as the description names them, from the muxer's own listing.
    tracks=$("$new" "$film" | awk -F': *' '
        /^Track ID:/ {id = $2}
        /^Stream ID:/ {print $2 ", \"FILM\", track=" id}')
    [ -n "$tracks" ] || { echo "no tracks listed in $film" >&2; failed=1; continue; }
    for form in ts bluray split treesplit; do
        case $form in
            ts) opts="--no-pcr-on-video-pid --new-audio-pes --vbr" ;;
            bluray) opts="--no-pcr-on-video-pid --new-audio-pes --vbr --blu-ray" ;;
            split) opts="--no-pcr-on-video-pid --new-audio-pes --vbr --split-size=1MB" ;;
            # Clips of an eighth of the film at least: a clip must hold a picture start, which
            # a film of pictures larger than 1 MB would not give it.
            treesplit)
                opts="--no-pcr-on-video-pid --new-audio-pes --vbr --blu-ray"
                opts="$opts --split-size=$(($(stat -c %s "$film") / 8 / 1000000 + 1))MB"
                ;;
        esac
        {
            printf 'MUXOPT %s\r\n' "$opts"
            # The video track takes the converter's usual options.
            printf '%s\n' "$tracks" | sed "s|\"FILM\"|\"$film\"|; /^V_MPEG4/ s|\$|, insertSEI, contSPS|; s|\$|\r|"
        } > "$work/mux.meta"
        for side in old new; do
            rm -rf "$work/$side"
            mkdir -p "$work/$side"
            bin=$old
            [ $side = new ] && bin=$new
            out=$work/$side/out.ts
            [ $form = bluray ] || [ $form = treesplit ] && out=$work/$side/tree
            "$bin" "$work/mux.meta" "$out" > "$work/$side.log" 2>&1 ||
                { echo "$side tsmuxer failed on $film ($form):" >&2; tail -3 "$work/$side.log" >&2; }
        done
        checked=$((checked + 1))
        if diff -r -q "$work/old" "$work/new" > /dev/null &&
            [ "$(find "$work/old" -type f | wc -l)" -gt 0 ]; then
            echo "same      $form  $film ($(find "$work/old" -type f | wc -l) files)"
        else
            echo "DIFFERENT $form  $film"
            failed=1
        fi
    done
done
rm -rf "$work/old" "$work/new"
echo "$checked outputs compared"
exit $failed
