#pragma once

namespace velmora {

struct DroppedLines;

// What an import tells the program around it. The import links no widget: the window
// supplies the cursor, the event pump and the progress line through this interface.
class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    // The export is open and its lines are about to be scanned; scanEnded() follows on
    // every way out.
    virtual void scanStarted() {}
    virtual void scanEnded() {}
    // The scan read some lines only in part (see DroppedLines); told once, before
    // scanEnded(), when there were any.
    virtual void linesDropped(const DroppedLines& dropped) { (void)dropped; }
    // Rows were stored and committed; `count` rows so far in this import. Rows are
    // committed a few milliseconds' worth at a time, and all of them before the import ends.
    virtual void rowStored(int count) { (void)count; }
    // Pending window events may be processed once, here and now.
    virtual void letEventsThrough() {}
    // Whether letEventsThrough does anything (a window's event loop, which may run other
    // work on the catalog's connection). An import ends its open group of rows before it
    // lets events through, and only where this says yes: an observer that says no is not
    // asked to.
    virtual bool letsEventsThrough() const { return true; }
};

} // namespace velmora
