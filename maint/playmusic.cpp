/*
 * Plays a WAV through a QSoundEffect that lives on its own QThread. Start creates the effect,
 * moves it to the thread and queues its loading; Play queues a restart; Stop queues its deletion
 * and then ends the thread. Every call on the effect goes through a queued invocation, so it runs
 * on that thread, never on the caller's.
 */
#include "maint/playmusic.h"

#include "common/trace.h"

#include <QSoundEffect>
#include <QUrl>

PlayMusic::PlayMusic(std::string wavPath, QObject* parent) : QObject(parent), wavPath_(std::move(wavPath)) {
    thread_.setObjectName("PlayMusic");
}

PlayMusic::~PlayMusic() {
    Stop();
}

void PlayMusic::Start() {
    // A second Start while the thread runs does nothing.
    if (thread_.isRunning()) return;
    effect_ = new QSoundEffect;
    effect_->moveToThread(&thread_);
    thread_.start();
    // The lambdas use this local copy, not effect_, which Stop sets to null.
    QSoundEffect* effect = effect_;
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(wavPath_));
    QMetaObject::invokeMethod(
        effect,
        [this, effect, source] {
            // loaded_ follows each status change; an Error status is also traced.
            QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect] {
                loaded_ = effect->status() == QSoundEffect::Ready;
                if (effect->status() == QSoundEffect::Error)
                    TraceMsg(1, "PlayMusic: %s cannot be played", wavPath_.c_str());
            });
            effect->setSource(source);
        },
        Qt::QueuedConnection);
}

void PlayMusic::Stop() {
    if (!thread_.isRunning()) return;
    QSoundEffect* effect = effect_;
    // Cleared before the deletion is queued, so a later Play finds null and returns.
    effect_ = nullptr;
    // The sound belongs to its thread, so it is ended there before the thread stops.
    QMetaObject::invokeMethod(
        effect, [effect] { delete effect; }, Qt::QueuedConnection);
    thread_.quit();
    thread_.wait();
}

void PlayMusic::Play() {
    QSoundEffect* effect = effect_;
    if (effect == nullptr) return;
    QMetaObject::invokeMethod(
        effect,
        [this, effect] {
            // Stopping first makes a chime that is still sounding start again from its beginning.
            effect->stop();
            effect->play();
            ++played_;
        },
        Qt::QueuedConnection);
}
