/*
 * Turns a customer's locations and objects into a two-level tree of check boxes and reads the
 * ticks back as an object list or as request trees. Fill puts a model pointer and a kind number
 * into each node; LocationOf and ObjectOf turn them back into typed pointers for the other
 * methods. Ticks spread downwards through itemChanged and NodeChanged, and FPassing silences that
 * handler while the tree itself writes states. The nodes hold plain pointers, so the tree must be
 * filled again before the customer's objects go away.
 */
#include "printing/u_object_check_tree.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/util/gf_mem_tree.h"

#include <QHeaderView>

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;  // 0 location, 1 object
}  // namespace

TqorObjectCheckTree::TqorObjectCheckTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->setVisible(false);
    setRootIsDecorated(true);
    connect(this, &QTreeWidget::itemChanged, this, &TqorObjectCheckTree::NodeChanged);
}

void TqorObjectCheckTree::Fill(TqorCustomer* customer, bool checked)
{
    // Setting data, flags or a check state on an item in the tree emits itemChanged, so without
    // the flag NodeChanged would run many times while the rows are half built.
    FPassing = true;
    clear();
    if (customer)
        for (const auto& l : customer->Locations) {
            auto* ln = new QTreeWidgetItem(this, QStringList{l->FieldStr(QStringLiteral("name"))});
            // LocationOf casts this void* straight back to TqorLocation*, so kind 0 must go with
            // exactly that pointer type, and kind 1 with TqorObject*.
            ln->setData(0, kDataRole, QVariant::fromValue<void*>(l.get()));
            ln->setData(0, kKindRole, 0);
            ln->setFlags(ln->flags() | Qt::ItemIsUserCheckable);
            ln->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            for (int i = 0; i < l->Objects().Count(); ++i) {
                TqorObject* o = l->Objects().GetItem(i);
                auto* on = new QTreeWidgetItem(ln, QStringList{o->UserObjectName()});
                on->setData(0, kDataRole, QVariant::fromValue<void*>(o));
                on->setData(0, kKindRole, 1);
                on->setFlags(on->flags() | Qt::ItemIsUserCheckable);
                on->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            }
        }
    FPassing = false;
    // A null customer or one without locations leaves no top node to expand or select.
    if (topLevelItemCount() > 0) {
        topLevelItem(0)->setExpanded(true);
        setCurrentItem(topLevelItem(0));
    }
}

bool TqorObjectCheckTree::IsChecked(const QTreeWidgetItem* node)
{
    return node && node->checkState(0) == Qt::Checked;
}

void TqorObjectCheckTree::SetChecked(QTreeWidgetItem* node, bool checked)
{
    if (node)
        node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);  // NodeChanged passes it on
}

void TqorObjectCheckTree::Toggle(QTreeWidgetItem* node)
{
    // A null node counts as unchecked here, and SetChecked then ignores it.
    SetChecked(node, !IsChecked(node));
}

TqorLocation* TqorObjectCheckTree::LocationOf(const QTreeWidgetItem* node)
{
    return node && node->data(0, kKindRole).toInt() == 0 ? static_cast<TqorLocation*>(node->data(0, kDataRole).value<void*>())
                                                         : nullptr;
}

TqorObject* TqorObjectCheckTree::ObjectOf(const QTreeWidgetItem* node)
{
    return node && node->data(0, kKindRole).toInt() == 1 ? static_cast<TqorObject*>(node->data(0, kDataRole).value<void*>())
                                                         : nullptr;
}

void TqorObjectCheckTree::NodeChanged(QTreeWidgetItem* node, int column)
{
    // An object node ends here, so clearing one object leaves its location ticked and the other
    // objects as they were.
    if (FPassing || column != 0 || !LocationOf(node))
        return;
    // Each child's setCheckState emits itemChanged again and would re-enter this method.
    FPassing = true;
    for (int i = 0; i < node->childCount(); ++i)
        node->child(i)->setCheckState(0, node->checkState(0));
    FPassing = false;
}

std::vector<TqorObject*> TqorObjectCheckTree::CheckedObjects() const
{
    std::vector<TqorObject*> out;
    for (int l = 0; l < topLevelItemCount(); ++l) {
        QTreeWidgetItem* ln = topLevelItem(l);
        for (int i = 0; i < ln->childCount(); ++i)
            if (IsChecked(ln->child(i)))
                if (TqorObject* o = ObjectOf(ln->child(i)))
                    out.push_back(o);
    }
    return out;
}

void TqorObjectCheckTree::BuildAllNodes(TMemTree& tree) const
{
    for (int l = 0; l < topLevelItemCount(); ++l) {
        QTreeWidgetItem* ln = topLevelItem(l);
        // Nodes are added to whatever the tree already holds; it is not cleared first, here or in
        // BuildChecked.
        TMemTreeNode* n = tree.Add(nullptr);
        n->Data = LocationOf(ln);
        n->Tag = IsChecked(ln) ? 2 : 1;
        for (int i = 0; i < ln->childCount(); ++i) {
            TMemTreeNode* c = tree.AddChild(n);
            c->Data = ObjectOf(ln->child(i));
            c->Tag = IsChecked(ln->child(i)) ? 2 : 1;
        }
    }
}

int TqorObjectCheckTree::BuildChecked(TMemTree& tree) const
{
    int locations = 0;
    for (int l = 0; l < topLevelItemCount(); ++l) {
        QTreeWidgetItem* ln = topLevelItem(l);
        std::vector<TqorObject*> objects;
        // With A unticked but one of its three objects ticked, B ticked with none below, and C
        // wholly unticked, the result is two nodes: A with one child and B without children.
        for (int i = 0; i < ln->childCount(); ++i)
            if (IsChecked(ln->child(i)))
                objects.push_back(ObjectOf(ln->child(i)));
        // Checked objects of an unchecked location still print under their location.
        if (!IsChecked(ln) && objects.empty())
            continue;
        TMemTreeNode* n = tree.Add(nullptr);
        n->Data = LocationOf(ln);
        // An unticked location with ticked objects gets 2 here too, whereas BuildAllNodes gives it
        // 1.
        n->Tag = 2;
        for (TqorObject* o : objects) {
            TMemTreeNode* c = tree.AddChild(n);
            c->Data = o;
            c->Tag = 2;
        }
        ++locations;
    }
    return locations;
}
