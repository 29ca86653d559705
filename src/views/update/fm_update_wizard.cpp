/*
 * Runs the update dialogue as a small state machine over m_step: Start() carries out the work of
 * the current step, and SetStep() moves to the next one and redraws the buttons to match. The
 * check and the download both run inside Start() on the window's own thread, so events are pumped
 * by hand to keep the window alive. A cancel click during the download therefore arrives in
 * reject() while Start() is still on the stack, and travels back to the transfer through m_abort.
 * The dialogue ends through done(), whose code tells the caller what to do next.
 */
#include "views/update/fm_update_wizard.h"

#include "views/update/u_web_update.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {
// The captions hold Czech letters outside ASCII, so they are decoded as UTF-8 explicitly.
QString T(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TqorWebUpdateWizard::TqorWebUpdateWizard(TqorWebUpdate* wu, QWidget* parent) : QDialog(parent), m_wu(wu)
{
    setObjectName(QStringLiteral("wuw"));
    setWindowTitle(T(TqorWizardTexts::Caption));
    setModal(true);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    m_info->setWordWrap(true);
    // Error texts may quote the server or the network library: never markup.
    m_info->setTextFormat(Qt::PlainText);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_start = new QPushButton(T(TqorWizardTexts::Start), this);
    m_start->setObjectName(QStringLiteral("btnStart"));
    // Enter carries the wizard on ("Spustit", "Stáhnout", "Dokončit").
    m_start->setDefault(true);
    m_postpone3 = new QPushButton(T(TqorWizardTexts::Postpone3), this);
    m_postpone3->setObjectName(QStringLiteral("btnPostpone3"));
    m_postpone7 = new QPushButton(T(TqorWizardTexts::Postpone7), this);
    m_postpone7->setObjectName(QStringLiteral("btnPostpone7"));
    m_close = new QPushButton(T(TqorWizardTexts::Close), this);
    m_close->setObjectName(QStringLiteral("btnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_postpone3);
    buttons->addWidget(m_postpone7);
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addWidget(m_version);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    // Wide enough for every button of every step, so the postponement
    // captions are never cut and the window keeps its width between steps.
    auto widest = [](QPushButton* b, std::initializer_list<const char*> captions) {
        // sizeHint() follows the caption set at the moment, so each one is tried in turn and the
        // present one is put back afterwards.
        const QString shown = b->text();
        int w = 0;
        for (const char* c : captions) {
            b->setText(T(c));
            w = std::max(w, b->sizeHint().width());
        }
        b->setText(shown);
        b->setMinimumWidth(w);
        return w;
    };
    const int buttonsWidth =
        widest(m_postpone3, {TqorWizardTexts::Postpone3}) + widest(m_postpone7, {TqorWizardTexts::Postpone7}) +
        widest(m_start, {TqorWizardTexts::Start, TqorWizardTexts::Download, TqorWizardTexts::Finish}) +
        widest(m_close, {TqorWizardTexts::Close, TqorWizardTexts::Cancel});
    // Contents margins lie outside the button row and have to be added to its width. A style may
    // give a tiny or negative spacing, hence the floor of 6 for each of the three gaps.
    const QMargins margins = layout->contentsMargins();
    // Four buttons, the spacing between them and a gap before "Stáhnout".
    setMinimumWidth(std::max(460, buttonsWidth + 3 * std::max(6, buttons->spacing()) + 40 + margins.left() +
                                      margins.right()));

    connect(m_start, &QPushButton::clicked, this, &TqorWebUpdateWizard::Start);
    connect(m_postpone3, &QPushButton::clicked, this, [this] { done(wrPostpone3Days); });
    connect(m_postpone7, &QPushButton::clicked, this, [this] { done(wrPostpone7Days); });
    // Goes through reject(), as Esc and the title bar's close button do, so all three obey the
    // same rule during a download.
    connect(m_close, &QPushButton::clicked, this, &TqorWebUpdateWizard::reject);

    SetStep(Step::Welcome, T(TqorWizardTexts::Welcome));
}

// The one place where m_step changes. It sets the visibility, captions and default button anew
// from the step, so a new step needs a look at every condition here.
void TqorWebUpdateWizard::SetStep(Step step, const QString& text)
{
    m_step = step;
    m_info->setText(text);
    const bool offer = step == Step::NewVersion;
    m_postpone3->setVisible(offer);
    m_postpone7->setVisible(offer);
    m_progress->setVisible(step == Step::Downloading || step == Step::Done);
    // Also enables the button again after the check, which Start() runs with it disabled.
    m_start->setEnabled(step != Step::Downloading);
    m_start->setVisible(step != Step::Failed);
    switch (step) {
    case Step::Welcome:
        m_start->setText(T(TqorWizardTexts::Start));
        break;
    case Step::NewVersion:
        m_start->setText(T(TqorWizardTexts::Download));
        break;
    case Step::Done:
        m_start->setText(T(TqorWizardTexts::Finish));
        break;
    // Downloading and Failed keep the previous caption: the button is disabled in the first and
    // hidden in the second.
    default:
        break;
    }
    m_close->setText(T(step == Step::Downloading ? TqorWizardTexts::Cancel : TqorWizardTexts::Close));
    // Enter takes the step on offer ("Stáhnout" after a new version is
    // found); once nothing is left to do it closes the wizard.
    const bool closeOnly = step == Step::Failed;
    m_start->setDefault(!closeOnly);
    m_close->setDefault(closeOnly);
    // During the download the start button is disabled and could not take the focus.
    if (step != Step::Downloading)
        (closeOnly ? m_close : m_start)->setFocus();
    // A longer text (an error with its reason) wraps to more lines: the
    // window grows so that none of them is cut off.
    if (QLayout* l = layout()) {
        // Applies the changed texts and visibility before measuring. The label wraps, so the
        // height needed depends on the present width; the window is only ever enlarged here, never
        // shrunk.
        l->activate();
        const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
        if (needed > height())
            resize(width(), needed);
    }
}

// The zero timer lets the window appear before the blocking check begins. A dialogue can be shown
// more than once, for example after being hidden, and m_autoStarted keeps the check from starting
// again by itself.
void TqorWebUpdateWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (AutoStart && !m_autoStarted) {
        m_autoStarted = true;
        QTimer::singleShot(0, this, &TqorWebUpdateWizard::Start);
    }
}

void TqorWebUpdateWizard::reject()
{
    // Closing during the download only aborts it; the wizard stays open to
    // tell the outcome.
    if (m_step == Step::Downloading) {
        // Read by the progress callback installed in Start(), which then returns false to stop the
        // transfer.
        m_abort = true;
        return;
    }
    done(wrClosed);
}

// Does nothing in the steps Downloading and Failed, so a call that comes in while events are
// pumped during a download cannot start a second one.
void TqorWebUpdateWizard::Start()
{
    switch (m_step) {
    case Step::Welcome: {
        m_info->setText(T(TqorWizardTexts::Checking));
        m_start->setEnabled(false);
        // Gives the label a chance to show the new text before the check blocks the thread.
        QCoreApplication::processEvents();
        if (m_wu->NewVersionAvailable(true)) {
            m_version->setText(QStringLiteral("Nová verze: %1, nainstalovaná verze: %2")
                                   .arg(m_wu->Control()->Version, m_wu->LocalVersion));
            SetStep(Step::NewVersion, T(TqorWizardTexts::NewVersion));
        } else if (m_wu->LastError().isEmpty()) {
            // An empty error text means that the check worked and found nothing newer. This ends
            // in Failed as well, because that step offers nothing but closing.
            SetStep(Step::Failed, T(TqorWizardTexts::NoNewVersion));
        } else {
            SetStep(Step::Failed, m_wu->LastError());
        }
        break;
    }
    case Step::NewVersion: {
        m_abort = false;
        m_progress->setValue(0);
        SetStep(Step::Downloading, T(TqorWizardTexts::Downloading));
        // The callback captures this wizard, but the component is not owned and can outlive it, so
        // the former handler is put back once the download returns.
        const TqorUpdateProgress previous = m_wu->OnProgress;
        // With 300 of 1200 bytes received the bar shows 25. A total of zero or less gives no
        // percentage and leaves the bar where it is. Pumping events here is what lets the cancel
        // click reach reject() in time for the return value.
        m_wu->OnProgress = [this](qint64 received, qint64 total) {
            if (total > 0)
                m_progress->setValue(static_cast<int>(received * 100 / total));
            QCoreApplication::processEvents();
            return !m_abort;
        };
        const bool ok = m_wu->DownloadUpdate();
        m_wu->OnProgress = previous;
        if (ok) {
            // The last callback may have stopped short of 100, or no total was known.
            m_progress->setValue(100);
            SetStep(Step::Done, T(TqorWizardTexts::Downloaded));
        } else {
            SetStep(Step::Failed, m_wu->LastError());
        }
        break;
    }
    case Step::Done:
        done(wrUpdateReady);
        break;
    default:
        break;
    }
}
