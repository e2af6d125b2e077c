#pragma once
// Pastes text at the cursor of the application in front: saves the clipboard, writes the text,
// posts the paste chord, and puts the saved clipboard back unless someone copied meanwhile.
// Texts that arrive while one is in flight wait their turn.

#include "Injection/ClipboardSnapshot.h"
#include "Platform/PasteKeyPosting.h"
#include "Platform/PasteboardWriting.h"
#include "Injection/TextPasting.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace murvane {

class TextPaster final : public QObject, public TextPasting {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextPaster)

public:
    struct Timings {
        // From writing the clipboard to posting the chord: lets the owner change settle.
        std::chrono::milliseconds chordDelay{20};
        // From the chord to the restore: the target reads the clipboard in this time.
        std::chrono::milliseconds restoreDelay{600};
    };

    // Lives on the thread it is created on (the main thread); pasting runs there.
    TextPaster(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteKeyPosting> poster,
               Timings timings, QObject *parent = nullptr);
    TextPaster(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteKeyPosting> poster,
               QObject *parent = nullptr);

    bool paste(const QString &text) override;

    bool isPasting() const { return m_isPasting; }
    qsizetype queuedCount() const { return m_pasteQueue.size(); }

private:
    void enqueue(const QString &text);
    void pasteNext();
    void postChord(const ClipboardSnapshot &snapshot, qint64 writtenCount);
    void restore(const ClipboardSnapshot &snapshot, qint64 writtenCount);

    const std::shared_ptr<PasteboardWriting> m_board;
    const std::shared_ptr<PasteKeyPosting> m_poster;
    const Timings m_timings;
    QStringList m_pasteQueue;
    bool m_isPasting = false;
};

} // namespace murvane
