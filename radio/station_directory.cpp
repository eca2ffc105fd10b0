// SPDX-License-Identifier: GPL-3.0-or-later
#include "station_directory.h"

#include "bounded_https_get.h"
#include "regions.h"
#include "station_cache.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace veltrane {

namespace {

// Runs the station search: form fields become query items, a page is requested from one server and
// then the other, and the answer is merged into the model and saved. search() and loadPage() both
// go through fetch(), which allows one request at a time and keeps its details in request_ until
// merge() takes them. The list, offset and applied filters change only in merge(), so a failed
// request leaves the results shown as they were. Each path out of fetch() once loading is set ends
// in merge() or failed(), and these clear it again.
const QString kInitialMessage =
    QStringLiteral(QT_TRANSLATE_NOOP("StationDirectory", "Search by name, country, or genre, or browse popular stations."));
const QString kCountryMessage =
    QStringLiteral(QT_TRANSLATE_NOOP("StationDirectory", "Enter a country name or a two-letter code, such as China or CN."));
const QString kEmptyPageMessage = QStringLiteral(
    QT_TRANSLATE_NOOP("StationDirectory", "No HTTPS stations in this page. Try another filter or Load More if available."));
const QString kUnavailableWithStations =
    QStringLiteral(QT_TRANSLATE_NOOP("StationDirectory", "The directory is unavailable. Showing saved results."));
const QString kUnavailableEmpty =
    QStringLiteral(QT_TRANSLATE_NOOP("StationDirectory", "The directory is unavailable. Try again in a moment."));

const QString kSearchPath = QStringLiteral("/json/stations/search");
const QByteArray kUserAgent = "Veltrane/0.3";

QString filterValue(const StationDirectory::QueryItems& items, const QString& name) {
    for (const auto& [key, value] : items) {
        if (key == name) return value;
    }
    return {};
}

// Every character outside the unreserved set is escaped, so "&", "=", "+"
// and "#" in a typed value reach the directory as typed.
QString encodeQuery(const StationDirectory::QueryItems& items) {
    // A tag typed as r&b becomes tag=r%26b; unescaped, the "&" would end the value and begin
    // another item.
    QByteArray query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty()) query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(query);
}

std::optional<QUrl> searchUrl(const QString& host, const StationDirectory::QueryItems& query) {
    if (host.isEmpty()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(kSearchPath, QUrl::StrictMode);
    url.setQuery(encodeQuery(query), QUrl::StrictMode);
    // A host setting may carry a port but no user name or password. None makes attempt() pass over
    // this server.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace

StationDirectory::StationDirectory(QObject* parent)
    : QObject(parent),
      model_(new StationListModel(this)),
      message_(kInitialMessage),
      network_(new QNetworkAccessManager(this)) {
    restore();
}

StationDirectory::~StationDirectory() {
    // A page still arriving is dropped without touching this half-destroyed object.
    if (reply_) {
        // Disconnecting comes first because abort() emits finished at once, which could otherwise
        // call back into this object.
        reply_->disconnect(this);
        reply_->abort();
        delete reply_.data();
    }
}

void StationDirectory::setName(const QString& name) {
    name_ = name;
    emit nameChanged();
}

void StationDirectory::setCountry(const QString& country) {
    country_ = country;
    emit countryChanged();
}

void StationDirectory::setGenre(const QString& genre) {
    genre_ = genre;
    emit genreChanged();
}

void StationDirectory::setLoading(bool loading) {
    loading_ = loading;
    emit loadingChanged();
}

void StationDirectory::setMore(bool more) {
    more_ = more;
    emit moreChanged();
}

void StationDirectory::setMessage(const QString& message) {
    message_ = message;
    emit messageChanged();
}

void StationDirectory::restore() {
    std::optional<QByteArray> data = StationCacheFile::read();
    if (!data) {
        // Kept in the settings by older versions, where it made every write slow:
        // moved to its own file, and out of the settings once the file is there.
        data = preferences_.data(cacheKey);
        if (!data) return;
        // The order protects the data: if the file cannot be written, the settings keep their copy
        // and the next start tries again.
        if (StationCacheFile::write(*data)) preferences_.remove(cacheKey);
    }
    const std::optional<StationCache> cache = decodeStationCache(*data);
    if (!cache) return;
    model_->replace(cache->stations);
    filters_ = cache->filters;
    // Fields are set directly, without change signals, because this runs in the constructor,
    // before anyone can be connected.
    name_ = filterValue(filters_, QStringLiteral("name"));
    genre_ = filterValue(filters_, QStringLiteral("tag"));
    country_ = cache->countryLabel;
    appliedCountry_ = cache->countryLabel;
    // The settings file is the user's to edit: a count of entries below zero
    // is out of range, and the next page then starts from the first.
    offset_ = std::max<qint64>(cache->offset, 0);
    more_ = cache->more;
    message_ = QCoreApplication::translate("StationDirectory", "%n saved stations", nullptr, int(cache->stations.size()));
}

void StationDirectory::browseIfNeeded() {
    if (!stations().isEmpty() || attemptedInitialLoad_) return;
    attemptedInitialLoad_ = true;
    search();
}

void StationDirectory::search() {
    if (loading_) return;
    // Set even when the country turns out to be unknown, so a later browseIfNeeded() does not
    // start a load after the user has already tried a search.
    attemptedInitialLoad_ = true;
    QueryItems filters;
    for (const auto& [key, field] : {std::pair{QStringLiteral("name"), name_},
                                     std::pair{QStringLiteral("tag"), genre_}}) {
        const QString value = field.trimmed();
        if (!value.isEmpty()) filters.append({key, value});
    }
    const QString countryLabel = country_.trimmed();
    if (!countryLabel.isEmpty()) {
        const std::optional<QString> code = matchRegion(countryLabel);
        if (!code) {
            setMessage(kCountryMessage);
            // Nothing is requested, and the stations already listed stay.
            return;
        }
        // The directory gets the code, while the text as typed travels beside it as the label, so
        // a restored form shows what the user entered.
        filters.append({QStringLiteral("countrycode"), *code});
    }
    fetch(filters, countryLabel, true);
}

void StationDirectory::loadPage() {
    if (!more_) return;
    // Uses the filters of the results shown, not the form, so editing a field without searching
    // cannot mix two searches in one list.
    fetch(filters_, appliedCountry_, false);
}

QString StationDirectory::host(int server) const {
    const QString& key = server == 0 ? primaryHostKey : fallbackHostKey;
    const QString& fallback = server == 0 ? defaultPrimaryHost : defaultFallbackHost;
    // Only an absent setting falls back to the default. A blank one trims to an empty host, which
    // searchUrl() refuses, so that server is skipped.
    return preferences_.text(key).value_or(fallback).trimmed();
}

void StationDirectory::fetch(const QueryItems& filters, const QString& countryLabel,
                             bool replace) {
    if (loading_) return;
    // Must come before attempt(), which can reach failed() straight away when neither host is
    // usable; set afterwards, loading would stay true for good.
    setLoading(true);
    request_ = Request{};
    request_.query = {
        {QStringLiteral("hidebroken"), QStringLiteral("true")},
        {QStringLiteral("order"), QStringLiteral("votes")},
        {QStringLiteral("reverse"), QStringLiteral("true")},
        {QStringLiteral("limit"), QString::number(pageSize)},
        {QStringLiteral("offset"), replace ? QStringLiteral("0") : QString::number(offset_)},
    };
    request_.query.append(filters);
    request_.filters = filters;
    request_.countryLabel = countryLabel;
    request_.replace = replace;
    // Started once per page, not per server, so both attempts draw on the same deadline.
    pageStarted_.start();
    attempt(0);
}

void StationDirectory::attempt(int server) {
    // With the default 60 seconds, a primary server that fails after 8 leaves the fallback 52.
    const std::chrono::milliseconds left = pageDeadline_ - std::chrono::milliseconds(pageStarted_.elapsed());
    for (; server < 2 && left.count() > 0; ++server) {
        const std::optional<QUrl> url = searchUrl(host(server), request_.query);
        if (!url) continue;
        BoundedHttpsGet get;
        get.url = *url;
        get.bodyLimit = maximumBodySize;
        get.timeout = timeout_;
        get.deadline = left;
        get.headers = {{"User-Agent", kUserAgent}};
        reply_ = startBoundedHttpsGet(*network_, get, this,
                                      [this, server](std::optional<QByteArray> body) {
                                          attemptFinished(std::move(body), server);
                                      });
        // One request is now under way and its callback carries on from here; the loop only goes
        // round for hosts that give no usable URL.
        return;
    }
    failed();
}

void StationDirectory::attemptFinished(std::optional<QByteArray> body, int server) {
    // Cleared first, since attempt() below may store the next server's reply here.
    reply_.clear();
    std::optional<QList<DirectoryStation>> page;
    if (body) page = decodeDirectoryPage(*body);
    // Frees the raw answer, which may be up to 4 MiB, before the next attempt or the merge.
    body.reset();
    if (!page) {
        // An answer that does not decode counts like no answer at all. After server 1 this passes
        // 2, which skips the loop and ends in failed().
        attempt(server + 1);
        return;
    }
    merge(*page);
}

void StationDirectory::failed() {
    setMessage(stations().isEmpty() ? kUnavailableEmpty : kUnavailableWithStations);
    // Cleared last, so whoever reacts to loadingChanged finds the message already in place and may
    // start a new request.
    setLoading(false);
}

void StationDirectory::merge(const QList<DirectoryStation>& page) {
    const Request request = std::move(request_);
    request_ = Request{};
    if (request.replace) {
        offset_ = 0;
        filters_ = request.filters;
        appliedCountry_ = request.countryLabel;
    }
    const QList<DirectoryStation> none;
    // A new search compares against an empty list, so stations from the old results do not shut
    // out the same ones in the new.
    const QList<DirectoryStation>& existing = request.replace ? none : stations();
    // Holds the playable addresses, fully encoded, so two entries with different ids but the same
    // stream count as duplicates, within a page as well as across pages.
    QSet<QString> seen;
    for (const DirectoryStation& s : existing) {
        if (const auto url = s.url()) seen.insert(url->toString(QUrl::FullyEncoded));
    }
    QList<DirectoryStation> kept;
    for (const DirectoryStation& s : page) {
        const auto url = s.url();
        if (!url) continue;
        if (s.name.trimmed().isEmpty()) continue;
        if (!s.withinLimits()) continue;
        const QString text = url->toString(QUrl::FullyEncoded);
        if (seen.contains(text)) continue;
        seen.insert(text);
        kept.append(s);
    }
    if (request.replace) {
        model_->replace(kept);
    } else {
        model_->append(kept);
    }
    emit stationsChanged();
    // Saturates: a saved offset may come from an edited settings file.
    offset_ = offset_ > std::numeric_limits<qint64>::max() - page.size()
                  ? std::numeric_limits<qint64>::max()
                  : offset_ + page.size();
    // Both the offset and this test count what the directory sent, not what was kept. A page of
    // 100 with 30 dropped still moves the offset by 100 and offers more, while a page of 37 is
    // taken as the last.
    setMore(page.size() == pageSize);
    // Has to follow the updates of offset_ and more_, which are saved along with the list.
    saveResults(request.countryLabel);
    setMessage(stations().isEmpty()
                   ? kEmptyPageMessage
                   : QCoreApplication::translate("StationDirectory", "%n stations loaded", nullptr, int(stations().size())));
    setLoading(false);
}

void StationDirectory::saveResults(const QString& countryLabel) {
    // A search without results leaves the earlier saved copy in place.
    if (stations().isEmpty()) return;
    // A cache that cannot be written is only slower to come back.
    StationCacheFile::write(encodeStationCache({stations(), filters_, countryLabel, offset_, more_}));
}

}  // namespace veltrane
