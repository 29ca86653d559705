#pragma once
// The update wizard "Aktualizace programu Tavrin": checks for a new version,
// offers to download it or to be reminded later, downloads it with a
// progress bar and verifies it.
//
// Results of exec(): wrUpdateReady (downloaded and verified; the caller hands
// it to the updater and ends the program), wrClosed, wrPostpone3Days,
// wrPostpone7Days.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TqorWebUpdate;

enum TqorWizardResult : int {
    wrPostpone7Days = -2,
    wrPostpone3Days = -1,
    wrClosed = 0,
    wrUpdateReady = 1,
};

// The wizard's Czech texts (wuw_cze).
struct TqorWizardTexts {
    static constexpr const char* Caption = "Aktualizace programu Tavrin";
    static constexpr const char* Start = "Spustit";
    static constexpr const char* Welcome = "Stiskněte spustit pro ověření existence nové verze aplikace ...";
    static constexpr const char* NewVersion = "Nová verze je k dispozici.";
    static constexpr const char* NoNewVersion = "Nová verze není k dispozici.";
    static constexpr const char* Downloaded = "Stažení nové verze ukončeno...";
    static constexpr const char* Checking = "Ověřování existence nové verze ...";
    static constexpr const char* Downloading = "Stahování nové verze ...";
    static constexpr const char* Download = "Stáhnout";
    static constexpr const char* Finish = "Dokončit";
    static constexpr const char* Close = "Zavřít";
    static constexpr const char* Cancel = "Zrušit";
    static constexpr const char* Postpone3 = "Připomenout za 3 dny";
    static constexpr const char* Postpone7 = "Připomenout za týden";
};

class TqorWebUpdateWizard : public QDialog {
    Q_OBJECT
public:
    // The wizard uses the component; it does not own it. Object name "wuw".
    explicit TqorWebUpdateWizard(TqorWebUpdate* wu, QWidget* parent = nullptr);

    // Starts the check as soon as the wizard is shown.
    bool AutoStart = true;

    // One step: check while nothing is known, download when a newer version
    // is known, finish when it is downloaded.
    void Start();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    enum class Step { Welcome, NewVersion, Downloading, Done, Failed };
    void SetStep(Step step, const QString& text);

    TqorWebUpdate* m_wu;  // not owned
    Step m_step = Step::Welcome;
    bool m_abort = false;
    bool m_autoStarted = false;
    QLabel* m_info;
    QLabel* m_version;
    QProgressBar* m_progress;
    QPushButton* m_start;
    QPushButton* m_postpone3;
    QPushButton* m_postpone7;
    QPushButton* m_close;
};
