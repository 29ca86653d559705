#pragma once
// The tree of a customer's locations with their objects in which the
// operator ticks what a print or an action takes: a click on a node's check
// box or the space bar toggles it, and a location hands its new state to all
// of its objects. The request trees of the overview and label prints are
// built from it.

#include <QTreeWidget>

class TMemTree;
class TqorCustomer;
class TqorLocation;
class TqorObject;

class TqorObjectCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TqorObjectCheckTree(QWidget* parent = nullptr);

    // One top node per location (its name) with one child per object (its
    // user name), all in the given state.
    void Fill(TqorCustomer* customer, bool checked);

    static bool IsChecked(const QTreeWidgetItem* node);
    // Sets a node; a location passes the state to its objects.
    void SetChecked(QTreeWidgetItem* node, bool checked);
    void Toggle(QTreeWidgetItem* node);
    static TqorLocation* LocationOf(const QTreeWidgetItem* node);
    static TqorObject* ObjectOf(const QTreeWidgetItem* node);

    // The checked objects in tree order.
    std::vector<TqorObject*> CheckedObjects() const;
    // Every node as a request tree: location nodes with object children,
    // Tag 2 for checked nodes and 1 for the others.
    void BuildAllNodes(TMemTree& tree) const;
    // Only what is ticked: a location node for each location that is checked
    // or has a checked object, with its checked objects under it. The number
    // of location nodes.
    int BuildChecked(TMemTree& tree) const;

private:
    void NodeChanged(QTreeWidgetItem* node, int column);
    bool FPassing = false;
};
