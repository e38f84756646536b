#pragma once

namespace velmora {

class Catalog;
class ComponentSearchPage;
class ImportPage;
class ImportPageController;
class PatternSearchPage;
struct SearchState;

// What the main window does when it is first shown: the path boxes' limits, both file-pair
// checks, the starting sort keys and minimum pitch, one refresh of each search page, and
// only then the search-enabled flag. An error ends the sequence at its step.
class StartupSequence {
public:
    struct Parts {
        Catalog& catalog;
        SearchState& state;
        ImportPage& patternImport;
        ImportPageController& patternCommands;
        PatternSearchPage& patternSearch;
        ImportPage& componentImport;
        ImportPageController& componentCommands;
        ComponentSearchPage& componentSearch;
    };
    explicit StartupSequence(const Parts& parts) : parts_(parts) {}

    void run();

private:
    Parts parts_;
};

} // namespace velmora
