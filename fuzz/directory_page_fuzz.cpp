// SPDX-License-Identifier: GPL-3.0-or-later
// A directory answer: a page that decodes gives stations whose JSON form
// decodes to the same page; a playable address is always HTTPS.
#include "directory_station.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QList<DirectoryStation>> page = decodeDirectoryPage(fuzz::bytes(data, size));
    // A refused page is a valid outcome, so the input simply ends here.
    if (!page) return 0;
    QJsonArray array;
    for (const DirectoryStation& station : *page) {
        // A station may have no playable address; the checks bind only those that offer one.
        if (const std::optional<QUrl> url = station.url()) {
            FUZZ_CHECK(url->isValid() && url->scheme() == QLatin1String("https"),
                       "a playable address is a valid HTTPS address");
            FUZZ_CHECK(!url->host().isEmpty(), "a playable address names a host");
        }
        // Works out the limits independently of withinLimits(). toUcs4 counts code points, so an
        // emoji stored as two UTF-16 units counts once, while the address is measured in UTF-8
        // bytes.
        const bool short_ = station.stationuuid.toUcs4().size() <= DirectoryStation::maximumTextLength &&
                            station.name.toUcs4().size() <= DirectoryStation::maximumTextLength &&
                            station.country.toUcs4().size() <= DirectoryStation::maximumTextLength &&
                            station.tags.toUcs4().size() <= DirectoryStation::maximumTextLength &&
                            station.url_resolved.toUtf8().size() <= DirectoryStation::maximumAddressBytes;
        // Equality tests both directions: a station over a cap must be reported, and one exactly
        // at the cap must still pass.
        FUZZ_CHECK(station.withinLimits() == short_, "the caps count characters and the address's bytes");
        array.append(station.toJson());
    }
    const std::optional<QList<DirectoryStation>> again =
        decodeDirectoryPage(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // Lists compare element by element, so a lost, added or reordered station fails.
    FUZZ_CHECK(again && *again == *page, "the round trip keeps every station in order");
    return 0;
}
