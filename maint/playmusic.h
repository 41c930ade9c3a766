#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <string>

class QSoundEffect;

// The sound thread: plays charge.wav each time a finished call is shown on a booth. The sound is
// loaded and played on a thread of its own; a new call while the sound plays starts it again.
// Without a sound device, or without the file, nothing is heard and nothing fails.
class PlayMusic : public QObject {
    Q_OBJECT
public:
    // wavPath: absolute path of the sound (the program folder's charge.wav).
    explicit PlayMusic(std::string wavPath, QObject* parent = nullptr);
    ~PlayMusic() override;

    void Start();
    void Stop();

    // How many sounds were started (played or, without a device, attempted).
    int Played() const { return played_.load(); }
    // Whether the sound file loaded; false until it has (and for a missing or broken file).
    bool Loaded() const { return loaded_.load(); }

public slots:
    // A finished call was shown. Call it on the creating thread, or connect a signal to it.
    void Play();

private:
    std::string wavPath_;
    QThread thread_;
    QSoundEffect* effect_ = nullptr;  // lives on thread_
    std::atomic<int> played_{0};
    std::atomic<bool> loaded_{false};
};
