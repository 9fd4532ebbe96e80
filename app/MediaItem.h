#pragma once
// One entry of the converter's list: a file the user added, converted at once into an audio
// file, or a converted file remembered from an earlier run. It carries what the row shows,
// the row's commands, and for a new file the whole conversion (MediaItemPipeline.cpp). The
// shared preview player is lent to one item at a time.
#include "ConvertedItemsStore.h"
#include "KrController.h"
#include "KrMediaHandle.h"
#include "KrVideoData.h"

#include "base/ObjectLessor.h"

#include <boost/shared_ptr.hpp>

#include <QDomDocument>
#include <QDomElement>
#include <QEnableSharedFromThis>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace corvane {
namespace media {
class av_source;
}  // namespace media
}  // namespace corvane

namespace Base {
class Progress;
namespace Qml {
class ImageProvider;
}  // namespace Qml
}  // namespace Base

namespace Multimedia {
class AudioPlayer;
}  // namespace Multimedia

namespace ViewModel {

class Settings;
class OutputFile;

class MediaItem : public QObject, public Base::IObjectLessee, public QEnableSharedFromThis<MediaItem> {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(qlonglong duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(QString quality READ quality NOTIFY qualityChanged)
    Q_PROPERTY(int converterCompleteness READ converterCompleteness NOTIFY converterCompletenessChanged)
    Q_PROPERTY(qlonglong converterTime READ converterTime NOTIFY converterTimeChanged)
    Q_PROPERTY(qlonglong playerTime READ playerTime NOTIFY playerTimeChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(Error error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY errorChanged)
    // With MissingLibraryError: the file name of the media library that could not be loaded.
    Q_PROPERTY(QString missingLibrary READ missingLibrary NOTIFY errorChanged)
    // Also for a file kept under its partial name, which the error tells: announced on both.
    Q_PROPERTY(bool showOutputAvailable READ showOutputAvailable NOTIFY showOutputAvailableChanged)
    Q_PROPERTY(bool playAvailable READ playAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool pauseAvailable READ pauseAvailable NOTIFY stateChanged)
public:
    enum State {
        NoState = 0,
        OpenState = 1,
        ConvertState = 2,
        PauseState = 3,
        DoneState = 4,
        ErrorState = 5,
        PlayerPlayState = 6,
        PlayerPauseState = 7,
    };
    Q_ENUM(State)

    enum Error {
        NoError = 0,
        InvalidInputError = 1,
        InvalidOutputError = 2,
        // The folder cannot be made, or was deleted before the file was begun or before the
        // finished file got its name.
        InvalidOutputFolderError = 3,
        ConvertError = 4,
        // Converted, but no final name could be given: the output stays under its partial
        // name, which outputPath holds.
        PartialOutputError = 5,
        MissingLibraryError = 6,
    };
    Q_ENUM(Error)

    // A new file, converted at once with the preferences read when its thumbnail answer comes.
    static QSharedPointer<MediaItem> create(const QString& filePath, const QSharedPointer<Settings>& settings,
                                            const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
                                            const QSharedPointer<Base::ObjectLessor>& playerLessor);
    // An empty item for read().
    static QSharedPointer<MediaItem> createRestored(const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
                                                    const QSharedPointer<Base::ObjectLessor>& playerLessor);

    ~MediaItem() override;

    QString title() const { return m_title; }
    qint64 duration() const { return m_duration; }
    // The id the row shows its picture by; empty while the item has no picture. An item restored
    // without one keeps an id for saving, but a row that asked for an empty picture would get
    // the provider's warning instead of its default picture.
    QString thumbnail() const { return m_thumbnailShown ? m_thumbnailId : QString(); }
    QString quality() const { return m_quality; }
    int converterCompleteness() const;
    qint64 converterTime() const;
    qint64 playerTime() const;
    State state() const { return m_state; }
    Error error() const { return m_error; }
    QString missingLibrary() const { return m_missingLibrary; }
    bool showOutputAvailable() const;
    bool playAvailable() const;
    bool pauseAvailable() const;

    QString inputPath() const { return m_inputPath; }
    // The converted file: empty until the conversion has finished and the file is in place
    // (under its partial name with PartialOutputError).
    QString outputPath() const { return m_outputPath; }
    // Where an unfinished conversion writes now (empty when none runs).
    QString partialOutputPath() const;
    // Cancels a running conversion and removes what it has written so far; a finished
    // output stays.
    void stopConversion();

    // The "Item" element of the converted-items document.
    bool write(QDomDocument& document, QDomElement& element) const;
    // False, with nothing read but the path, when the converted file is gone.
    bool read(const QDomElement& element);
    // The item as the converted-items file keeps it, for a writer on another thread.
    StoredItem storedItem() const;
    // Fills a restored item (see read); the picture stays encoded until a view asks for it.
    void restore(const StoredItem& stored);

    // What the list's overall progress has already counted of this item, 0..100.
    int countedCompleteness() const { return m_countedCompleteness; }
    void setCountedCompleteness(int value);

    void setState(State state);
    // Converted, but the file stays under its partial name: outputPath holds it, it can be shown
    // in its folder and is remembered like a converted file.
    bool keptPartial() const;
    // Enters ErrorState first: a listener of stateChanged still sees the previous error.
    void setError(Error error);
    // MissingLibraryError for the library of that file name.
    void setMissingLibrary(const QString& library);
    // Gives the item a thumbnail id on first use, even for a null pixmap.
    void setThumbnail(const QPixmap& pixmap);

    Q_INVOKABLE void deleteItem(bool deleteFile = false);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void showOutput();
    Q_INVOKABLE void pauseConverter();
    Q_INVOKABLE void resumeConverter();

signals:
    void deleteRequested(bool deleteFile);
    void stateChanged(ViewModel::MediaItem::State oldState);
    void titleChanged();
    void durationChanged();
    void thumbnailChanged();
    void qualityChanged();
    void converterCompletenessChanged();
    void converterTimeChanged();
    void playerTimeChanged();
    void errorChanged();
    void converterCompleted();
    void playerCompleted();
    // Asked to play and holding the player, its file perhaps still opening.
    void playRequested();
    void showOutputAvailableChanged();

protected:
    MediaItem(const QString& filePath, const QSharedPointer<Settings>& settings,
              const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
              const QSharedPointer<Base::ObjectLessor>& playerLessor, QObject* parent = nullptr);
    MediaItem(const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
              const QSharedPointer<Base::ObjectLessor>& playerLessor, QObject* parent = nullptr);

    void customEvent(QEvent* event) override;
    bool releaseObject(Base::ObjectLessor* lessor) override;

private slots:
    void onConverterCompletenessChanged();
    void onConverterTimeChanged();
    void onPlayerTimeChanged();
    void onPlayerStateChanged();
    void onPlayerCompleted();

private:
    // The pipeline (MediaItemPipeline.cpp).
    void startOpening();
    void onMediaOpened(int result, const boost::shared_ptr<corvane::media::media_handle>& handle);
    void onThumbnailReceived(int result, const boost::shared_ptr<corvane::media::video_data>& picture);
    void startConversion();
    void onConvertState(int state);
    // Shows what the engine answered to a pause or resume request.
    void followConverter(corvane::Controller::standing answer);
    void dropProgress();
    void releaseController();
    void discardOutput();

    // Preview playback. The item holds the player from the lease on; the file is opened on a
    // thread of its own meanwhile, and the player gets it once it is open.
    bool holdsPlayer() const;
    void acquirePlayer();
    void openPlayable();
    void onPlayableOpened(quint64 attempt, const boost::shared_ptr<corvane::media::av_source>& source);
    void releasePlayer(bool notifyLessor);

    QSharedPointer<Settings> m_settings;
    QSharedPointer<Base::Qml::ImageProvider> m_thumbnails;
    QSharedPointer<Base::ObjectLessor> m_playerLessor;
    QPointer<Multimedia::AudioPlayer> m_player;
    // Co-owned by the running conversion's callback, which writes the value from its thread.
    QSharedPointer<Base::Progress> m_progress;
    boost::shared_ptr<corvane::Controller> m_controller;
    // The output of the running conversion, until it is in place or given up.
    QSharedPointer<OutputFile> m_output;
    boost::shared_ptr<corvane::media::av_source> m_source;
    // The latest opening of the output file for the player, whether it is still awaited, and
    // whether it plays once open (or only waits paused, as after setSource).
    quint64 m_openAttempt = 0;
    bool m_opening = false;
    bool m_playWhenOpen = false;
    QString m_title;
    QString m_inputPath;
    QString m_outputPath;
    QString m_thumbnailId;
    bool m_thumbnailShown = false;  // the picture under the id is not empty
    // A restored picture as the file holds it; the image store decodes it on request.
    QByteArray m_thumbnailBytes;
    qint64 m_duration = 0;
    QString m_quality;
    State m_state = NoState;
    // Shown converting on the engine's answer to a resume, before the job's Resumed: a Paused
    // that comes meanwhile was sent before the resume was taken, and is stale.
    bool m_resumeAnswered = false;
    Error m_error = NoError;
    QString m_missingLibrary;
    int m_countedCompleteness = 0;
};

}  // namespace ViewModel
