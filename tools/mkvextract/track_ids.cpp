/*
 * Finds out which mkvmerge track id belongs to each Matroska track number. ReadTrackIds runs
 * mkvmerge on the source and hands its JSON to TrackIdsFromIdentification, which checks the
 * container before it reads the tracks. Either a problem is described in error and the map stays
 * empty, or error is empty and the map holds what was found.
 */
#include "track_ids.h"

#include "common/captured_run.h"
#include "json_value.h"

namespace korvane::mkvextract {

TrackIds TrackIdsFromIdentification(std::string_view json) {
    TrackIds ids;
    const std::optional<JsonValue> document = ParseJson(json);
    if (!document || document->kind != JsonValue::Kind::Object) {
        ids.error = "mkvmerge gave no readable identification";
        return ids;
    }
    const JsonValue* container = document->Member("container");
    const JsonValue* recognized = container ? container->Member("recognized") : nullptr;
    const JsonValue* type = container ? container->Member("type") : nullptr;
    // A "recognized" that isn't a JSON boolean leaves boolean at false and so counts as
    // unrecognised.
    if (!recognized || !recognized->boolean) {
        ids.error = "mkvmerge does not recognise the file";
        if (const JsonValue* errors = document->Member("errors");
            errors && !errors->items.empty() && errors->items[0].kind == JsonValue::Kind::String) {
            ids.error += " (" + errors->items[0].text + ")";
        }
        return ids;
    }
    if (!type || type->text != "Matroska") {
        ids.error = "not a Matroska file (mkvmerge: " + (type ? type->text : "unknown") + ")";
        return ids;
    }
    // Without "tracks" the map is empty but error is too, so callers must still look up each
    // number.
    if (const JsonValue* tracks = document->Member("tracks")) {
        for (const JsonValue& track : tracks->items) {
            const JsonValue* id = track.Member("id");
            const JsonValue* properties = track.Member("properties");
            const JsonValue* number = properties ? properties->Member("number") : nullptr;
            if (id && number && id->AsUnsigned() && number->AsUnsigned()) {
                // emplace keeps the first id if a track number occurs twice.
                ids.idByNumber.emplace(*number->AsUnsigned(), *id->AsUnsigned());
            }
        }
    }
    return ids;
}

TrackIds ReadTrackIds(const std::string& mkvmerge, const std::string& source) {
    const CapturedRun run = RunCapturingOutput(
        {mkvmerge, "--identification-format", "json", "--identify", AsFileArgument(source)});
    if (!run.started) {
        return {"cannot start " + mkvmerge, {}};
    }
    // mkvmerge exits 2 for a file it cannot read but still explains why in its JSON.
    return TrackIdsFromIdentification(run.out);
}

std::string AsFileArgument(const std::string& path) {
    // The "./" keeps a relative name such as "-film.mkv" from being read as an option; absolute
    // paths, including /proc descriptors, pass unchanged.
    return path.empty() || path.front() == '/' ? path : "./" + path;
}

}  // namespace korvane::mkvextract
