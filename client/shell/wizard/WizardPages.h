#pragma once

#include <QString>

#include <functional>
#include <vector>

class LinkedView;
class WizardWindow;

// The wizard window's pages and the page graph: which page each page's links name. Every page
// is made here, in one table, so a page of its own kind replaces its line only.
class WizardPages {
public:
    struct Page {
        const char* outlet;
        std::function<LinkedView*()> make;
    };
    struct Link {
        const char* from;
        const char* link;
        const char* to;
    };

    // Every page, by outlet name.
    static const std::vector<Page>& pages();
    // Every link of the graph.
    static const std::vector<Link>& links();

    // Makes every page in the window's page host and links them.
    static void build(WizardWindow& window);
};
