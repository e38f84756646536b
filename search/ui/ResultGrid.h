#pragma once

#include "search/SortDirection.h"
#include "search/paging/ResultQuery.h"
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
    // The count of the open result arrived (its figures and the catalog's change stamp as
    // of its moment) or failed.
    void takeCount(const QList<qint64>& figures, const QString& stamp);
    // Whether another program changed the catalog between the first page and the count
    // whose figures and stamp these are.
    bool changedSinceFirstPage(const QList<qint64>& figures, const QString& stamp) const;
    // Opens the grid's query again, as the count did not go with its first page: the row
    // current now is found again, and the end or scroll bar's end the user asked for.
    void reopenAfterChange();
    // reopen(), the `recounts`-th time for one refresh: from recountsInTheBackground on,
    // by openAtOneMoment.
    void open(const ResultQuery& query, int previousKey, double lastPlace, int recounts);
    // The first page and the count read on the grid's own connection as of one moment (a
    // reading transaction), the count waited for.
    void openAtOneMoment(const ResultQuery& query, int previousKey, double lastPlace);
    // Makes the top, then the row of `previousKey` current; its row, or -1 where not found.
    int findFirst(int previousKey, double lastPlace);
    // A count in the background is of the first page's moment unless a commit fell between
    // the two, a few milliseconds; an import commits at most every 8 ms, mostly every 250.
    // Two such misses in a row are rare, so the third try waits for its count.
    static constexpr int recountsInTheBackground = 2;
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
        ResultQuery query;
        // The catalog's change stamp read before the first page; none when unread.
        std::optional<QString> stamp;
        int firstPageRows = 0;
        int recounts = 0;  // how often the catalog changed under the counts of this refresh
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
