#pragma once
// What the customer editor's files share among themselves.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <exception>

class TfrmCustomerEdit;

namespace CustomerEditParts {

// A customer column and the field that shows it.
struct RCustomerColumn {
    const char* Column;
    const char* Name;   // component name
    const char* Label;  // null: the second field of a line
    int Limit;
};
const QList<RCustomerColumn>& CustomerColumns();
// The quick-view list (position = the number hint_field keeps) and the
// hidden-element list (oe_hide keeps position + 1).
const QStringList& QuickViewCaptions();
const QStringList& HiddenElementCaptions();
// The class of an exception as the error log names it.
QString ClassNameOf(const std::exception& e);

// The change style of a field whose text differs from the stored column;
// the property tells the same to whoever looks for it.
inline constexpr const char* escChanged = "QLineEdit { background-color: #fff3b0; }";
inline constexpr const char* kChangedProperty = "escChanged";

// Columns of the location grid.
enum TLocationColumn {
    kLocOrder,
    kLocId,
    kLocName,
    kLocShow,
    kLocVoice,
    kLocVelin,
    kLocAlarm,
    kLocAlarmTest,
    kLocCompany,
    kLocColumnCount
};

// The location grid: a drag remembers the selected rows' orders and a drop
// on another row hands the row to the editor's drag rules.
class TLocationGrid : public QTableWidget {
public:
    TLocationGrid(TfrmCustomerEdit* editor, QWidget* parent);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TfrmCustomerEdit* FEditor;  // not owned
};

} // namespace CustomerEditParts
