// What the paster learns of each text after the chord: the take's outcome while it waits for it,
// later a word that puts its outcome right, and words on an earlier take, said once the take that
// runs meanwhile has shown its own.

#include "App/DictationCoordinator.h"

#include "App/AppState.h"
#include "App/CustomerError.h"
#include "Learning/EditLearningMonitor.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Support/Log.h"

#include <algorithm>

namespace murvane {

namespace {

QString logLine(PasteVerdict verdict, bool onClipboard)
{
    switch (verdict) {
    case PasteVerdict::pasted:
    case PasteVerdict::pastedAfterAll:
        return QStringLiteral("finish(.success) len=");
    case PasteVerdict::notPasted:
        return onClipboard ? QStringLiteral("finish(.error) not pasted, left on the clipboard len=")
                           : QStringLiteral("finish(.error) not pasted, and the clipboard holds something else now len=");
    case PasteVerdict::unconfirmed:
        return QStringLiteral("finish(.unconfirmed) a clipboard manager answered the paste's target len=");
    case PasteVerdict::stillWaiting:
        break;
    }
    return QString();
}

bool isPasted(PasteVerdict verdict)
{
    return verdict == PasteVerdict::pasted || verdict == PasteVerdict::pastedAfterAll;
}

} // namespace

void DictationCoordinator::pasteVerdict(const QString &text, PasteVerdict verdict)
{
    const QString size = QString::number(text.size());
    // The paster speaks of its texts in order: a first word is of the oldest text still owed one,
    // "pasted after all" of the oldest said to be left on the clipboard; none before it has more to say.
    const bool afterAll = verdict == PasteVerdict::pastedAfterAll;
    const auto owed = std::find_if(m_owedWords.begin(), m_owedWords.end(), [&](const OwedWord &word) {
        return word.text == text && word.leftOnClipboard == afterAll;
    });
    if (owed == m_owedWords.end()) {
        Log::coordinator().notice(QStringLiteral("the paster's word on a text no take waits for changes nothing shown len=")
                                  + size);
        return;
    }
    m_owedWords.erase(m_owedWords.begin(), owed);
    const bool ownTake = m_owedWords.front().take == m_generation;
    if (verdict == PasteVerdict::notPasted)
        m_owedWords.front().leftOnClipboard = true;
    else if (verdict != PasteVerdict::stillWaiting)
        m_owedWords.pop_front();

    if (ownTake && m_awaitingVerdict && (m_phase == Phase::stopping || m_phase == Phase::finishing)) {
        // The take's own outcome.
        m_awaitingVerdict = false;
        if (verdict == PasteVerdict::stillWaiting) {
            // Not said yet: the next take need not wait for it.
            Log::coordinator().notice(QStringLiteral("the paste's target has not taken the text yet: the take ends, "
                                                     "and what became of it is said once known len=") + size);
            setPhase(Phase::idle);
            return;
        }
        if (isPasted(verdict)) {
            Log::coordinator().notice(logLine(verdict, true) + size);
            pasted(text);
            return;
        }
        word(text, verdict, [this, text, verdict, size, take = m_generation](const QString &message, const QString &brief) {
            if (take != m_generation || (m_phase != Phase::stopping && m_phase != Phase::finishing)) {
                // The take went meanwhile: said once nothing else is.
                m_lateWords.push_back({text, verdict});
                sayNextLateWord();
                return;
            }
            Log::coordinator().notice(logLine(verdict, message != CustomerError::notPastedNorOnClipboard()) + size);
            endWithError(message, brief);
        });
        return;
    }
    if (verdict == PasteVerdict::stillWaiting)
        return;
    if (!ownTake) {
        // Of an earlier take: after what shows now, and after the outcome of a take under way.
        Log::coordinator().notice(QStringLiteral("the paster's word on an earlier take's text is said once nothing "
                                                 "else shows len=") + size);
        m_lateWords.push_back({text, verdict});
        sayNextLateWord();
        return;
    }
    sayLateWord({text, verdict}, true);
}

void DictationCoordinator::word(const QString &text, PasteVerdict verdict, std::function<void(QString, QString)> say)
{
    if (verdict == PasteVerdict::unconfirmed) {
        say(CustomerError::pasteUnconfirmed(), CustomerError::pasteUnconfirmedBrief());
        return;
    }
    // What it says of the clipboard is what the clipboard holds now: the user may have copied since.
    m_services.paster->whetherOnClipboard(text, this, [say = std::move(say)](bool onClipboard) {
        say(onClipboard ? CustomerError::leftOnClipboard() : CustomerError::notPastedNorOnClipboard(), QString());
    });
}

void DictationCoordinator::sayNextLateWord()
{
    if (m_phase != Phase::idle || m_notice || m_lateWords.empty() || m_isShutDown)
        return;
    const LateWord next = m_lateWords.front();
    m_lateWords.pop_front();
    sayLateWord(next, false);
}

void DictationCoordinator::sayLateWord(const LateWord &late, bool ownTake)
{
    const QString size = QString::number(late.text.size());
    const QString after = ownTake ? QStringLiteral(" (after the take's outcome)")
                                  : QStringLiteral(" (of an earlier take, after what showed since)");
    if (isPasted(late.verdict)) {
        Log::coordinator().notice(logLine(late.verdict, true) + size + after);
        // Only the last paste is watched for the user's edits.
        if (ownTake) {
            std::optional<RunningApplication> app;
            if (m_services.frontmostApplications)
                app = m_services.frontmostApplications->frontmostApplication();
            m_editLearning->recordPaste(late.text, app);
        }
        // Its outcome still shows: replaced. It has gone: said again without holding the next press.
        if (ownTake && m_phase != Phase::idle)
            showOutcome(Phase::succeeded);
        else
            showNotice(DictationState::success(), QString(), m_services.timings.successShown);
        return;
    }
    word(late.text, late.verdict, [this, late, size, after](const QString &message, const QString &brief) {
        if (m_phase != Phase::idle) {
            // Something else shows, or a take began meanwhile: said after it.
            m_lateWords.push_front(late);
            return;
        }
        Log::coordinator().notice(logLine(late.verdict, message != CustomerError::notPastedNorOnClipboard()) + size
                                  + after);
        showNotice(DictationState::error(message), brief.isEmpty() ? message : brief, m_services.timings.errorShown);
    });
}

} // namespace murvane
