#pragma once

#include "search/SortDirection.h"
#include "search/ui/ControlDesign.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QTableView;
class QToolButton;
class QWidget;

namespace velmora {

class BackgroundCount;
class ResultModel;
class ResultRow;
struct ResultQuery;

// Where a search page's result grid stands, and how its grid is set up.
struct ResultGridDesign {
    ControlDesign count;      // the count display, "N = ..."
    ControlDesign navigator;  // its two buttons are named after it with "First" and "Last"
    ControlDesign grid;
    bool rowHeaders;          // the grid's row-header column on its left
    // Columns that start at a width of their own (column, design pixels).
    QList<std::pair<int, int>> columnWidths;
};

// The lower half of a search page: the count display, the first/last navigator and the
// grid over the page's result model, wired together: the navigator moves the current row
// and is enabled only where it can move. The controls are children of the page, under
// their design names; the page keeps its own refresh steps and reads the current row here.
class ResultGrid : public QObject {
    Q_OBJECT
public:
    ResultGrid(QWidget* page, ResultModel* model, const ResultGridDesign& design);

    QTableView* view() const { return view_; }
    QToolButton* first() const { return first_; }
    QToolButton* last() const { return last_; }

    // Opens the grid over `query` as a search page's refresh does, in its steps: the
    // ordered statement opens the grid (on an Error the grid is left empty and the count
    // display as it was); the first row becomes current, then the row whose key is
    // `previousKey` when the first page holds it. Where the first page does not tell the
    // result's size, the count display says "N = ..." and the count statement runs off the
    // GUI thread; its figure then sizes the grid, the row of `previousKey` becomes current
    // when the result holds it and no other row was made current meanwhile (`lastPlace` as
    // for ResultModel::locate), and the count display shows the figure. A count that fails
    // leaves the display empty and the grid as opened; its Error is raised from the event
    // loop. A newer reopen, or a reset of the model, stops a count still running.
    void reopen(const ResultQuery& query, int previousKey, double lastPlace);

    int currentRow() const;
    // Where the current row stands in the result: 0 at the top, 1 at the bottom.
    double currentPlace() const;
    // The current row's values, its page fetched if needed; nullptr without a current row.
    const ResultRow* current() const;
    // Makes `row` current and shows it; a row outside the result changes nothing.
    void moveTo(int row);

    // The count display: the count statement's figure, or empty.
    void showCount(qint64 count);
    // The title of `column` shows the direction of the order (the header's sort indicator).
    void showSortIndicator(int column, SortDirection direction);
    void clearCount();
    // Whether the count display waits for a count that runs.
    bool counting() const { return pending_.has_value(); }

Q_SIGNALS:
    // The current row moved (navigator, grid, keyboard, a refresh).
    void currentRowChanged();
    // The model was reset: no row is current.
    void reset();
    // reopen() opened the grid and settled its current row; none is current when the
    // result is empty.
    void reopened();
    // A click on the title of `column`.
    void titleClicked(int column);
    // The count that reopen() started has sized the grid and shows, or has failed.
    void countSettled();

protected:
    // Ctrl+End or Shift+Ctrl+End in the grid while the count runs: see takeCount.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateNavigator();
    // The count of the open result arrived (its figures) or failed.
    void takeCount(const QList<qint64>& figures);
    void takeCountFailure(const QString& message, const QString& details);
    // The last row once the count is known, where Ctrl+End asked for it while counting.
    void goToTheEndAsked();
    // The user's scroll bar action while counting; see PendingCount::scrolledToEnd.
    void noteScrollAction();
    // Runs `resize`, which sizes the grid by the count; the scroll bar then follows the
    // user's drag, or the end the user took it to (PendingCount::scrolledToEnd).
    void sizeByCount(const std::function<void()>& resize);
    // The row to make current once the count is known.
    void findPreviousAgain();
    void stopCounting();

    // What the count that runs is for.
    struct PendingCount {
        int previousKey = 0;  // the row to find again; 0: none or found already
        double lastPlace = 0.0;
        std::optional<int> placeOf;  // whose place the count's second figure gives
        // The row Ctrl+End reached while the count ran, the last that was known: the
        // result's last row becomes current once it is known, if no other row did meanwhile.
        std::optional<int> endReached;
        // The user took the scroll bar to its end (a drag, a click, the wheel) and has
        // not moved the current row since: the grid shows the result's end once known.
        bool scrolledToEnd = false;
    };

    ResultModel* model_;
    QLabel* count_ = nullptr;
    QToolButton* first_ = nullptr;
    QToolButton* last_ = nullptr;
    QTableView* view_ = nullptr;
    // Made on the first count that runs; its thread and connection go with the grid.
    BackgroundCount* counter_ = nullptr;
    std::optional<PendingCount> pending_;
};

} // namespace velmora
