#pragma once
// frmSearchProgress: the small window shown while the search runs: "Ricerca delle postazioni in
// corso...", a bar over the adapters' waits and the local probe, and "Annulla". It only draws: the
// search runs on another thread and reports its steps to the SearchProgress the window reads.
#include <QDialog>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace modSearchProgress {
class SearchProgress;
}

class frmSearchProgress : public QDialog {
public:
    explicit frmSearchProgress(QWidget* parent = nullptr);

    // Shows the window and runs its events until the search has finished (true) or the user
    // pressed "Annulla" or closed the window (false); hides it before returning.
    bool Run(modSearchProgress::SearchProgress& progress);

    QLabel* lblSearch() const { return m_lblSearch; }
    QProgressBar* prgSearch() const { return m_prgSearch; }
    QPushButton* btnAnnulla() const { return m_btnAnnulla; }

    void reject() override;

private:
    QLabel* m_lblSearch = nullptr;
    QProgressBar* m_prgSearch = nullptr;
    QPushButton* m_btnAnnulla = nullptr;
    QEventLoop* m_loop = nullptr;  // while Run runs
};
