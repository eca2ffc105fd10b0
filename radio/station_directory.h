// SPDX-License-Identifier: GPL-3.0-or-later
// The radio directory behind the radio page: the search form, the stations
// found so far, paging, a one-line message, and the saved copy of the last
// non-empty result. Requests go to a Radio Browser API server over HTTPS,
// the primary host first and the fallback host when it fails.
#pragma once

#include "directory_station.h"
#include "preferences.h"
#include "station_list_model.h"

#include <QByteArray>
#include <QList>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace veltrane {

class StationDirectory : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY countryChanged)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged)
    Q_PROPERTY(QList<veltrane::DirectoryStation> stations READ stations NOTIFY stationsChanged)
    Q_PROPERTY(veltrane::StationListModel* stationModel READ stationModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool more READ more NOTIFY moreChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // Query items in order: name, value.
    using QueryItems = QList<std::pair<QString, QString>>;

    static constexpr int pageSize = 100;
    static constexpr std::chrono::milliseconds defaultRequestTimeout{8000};
    // For a whole page, both servers together, however steadily it trickles in.
    static constexpr std::chrono::milliseconds defaultPageDeadline{60000};
    // A page of 100 stations is a few hundred kilobytes at most.
    static constexpr qint64 maximumBodySize = 4 * 1024 * 1024;

    // Where older versions kept the saved result; moved to StationCacheFile when first read.
    inline static const QString cacheKey = QStringLiteral("Veltrane.stationDirectory.v1");
    // Host settings (plain texts, "host" or "host:port").
    inline static const QString primaryHostKey =
        QStringLiteral("Veltrane.radioBrowser.primaryHost");
    inline static const QString fallbackHostKey =
        QStringLiteral("Veltrane.radioBrowser.fallbackHost");
    inline static const QString defaultPrimaryHost = QStringLiteral("de1.api.radio-browser.info");
    inline static const QString defaultFallbackHost = QStringLiteral("nl1.api.radio-browser.info");

    // Restores the saved result, if there is one that decodes.
    explicit StationDirectory(QObject* parent = nullptr);
    ~StationDirectory() override;

    QString name() const { return name_; }
    void setName(const QString& name);
    QString country() const { return country_; }
    void setCountry(const QString& country);
    QString genre() const { return genre_; }
    void setGenre(const QString& genre);

    const QList<DirectoryStation>& stations() const { return model_->stations(); }
    StationListModel* stationModel() const { return model_; }
    bool loading() const { return loading_; }
    bool more() const { return more_; }
    QString message() const { return message_; }

    // Per attempt on one server; a server that stays silent this long counts as failed.
    void setRequestTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    void setPageDeadline(std::chrono::milliseconds deadline) { pageDeadline_ = deadline; }

    // The first popular-stations load, once in the life of the object, when
    // nothing is listed. Each runs asynchronously; watch `loading`.
    Q_INVOKABLE void browseIfNeeded();
    // A new search from the form; does nothing while a request is in flight.
    Q_INVOKABLE void search();
    // The next page of the search shown, when `more`.
    Q_INVOKABLE void loadPage();

signals:
    void nameChanged();
    void countryChanged();
    void genreChanged();
    void stationsChanged();
    void loadingChanged();
    void moreChanged();
    void messageChanged();

private:
    struct Request {
        QueryItems query;
        QueryItems filters;
        QString countryLabel;
        bool replace = false;
    };

    void restore();
    void fetch(const QueryItems& filters, const QString& countryLabel, bool replace);
    void attempt(int server);
    void attemptFinished(std::optional<QByteArray> body, int server);
    void merge(const QList<DirectoryStation>& page);
    void failed();
    void saveResults(const QString& countryLabel);
    QString host(int server) const;

    void setLoading(bool loading);
    void setMore(bool more);
    void setMessage(const QString& message);

    QString name_;
    QString country_;
    QString genre_;
    StationListModel* model_;
    bool loading_ = false;
    bool more_ = false;
    QString message_;

    qint64 offset_ = 0;
    QueryItems filters_;
    bool attemptedInitialLoad_ = false;
    QString appliedCountry_;

    Preferences preferences_;
    QNetworkAccessManager* network_;
    std::chrono::milliseconds timeout_ = defaultRequestTimeout;
    std::chrono::milliseconds pageDeadline_ = defaultPageDeadline;
    QElapsedTimer pageStarted_;
    Request request_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace veltrane
