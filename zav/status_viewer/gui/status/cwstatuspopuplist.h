#pragma once

#include "engine/policy/policy_info.h"

#include <QWidget>

#include <cstdint>
#include <map>

class QStandardItemModel;

namespace Ui {
class CWStatusPopupList;
}

// The channel message list popup of the collection status page: the CAN
// messages the loaded policy collects on one channel (identifier, name,
// period), highest identifier first. Read-only; a press outside the table
// closes it.
class CWStatusPopupList : public QWidget {
    Q_OBJECT
public:
    explicit CWStatusPopupList(QWidget* parent = nullptr);
    ~CWStatusPopupList() override;

    // Replaces the table with one row per message.
    void setCollectionMessages(int count, const std::map<std::uint32_t, CollectionMessage>& messages);

    // The model shown now; owned by the popup, replaced (and the old one
    // freed) by each fill.
    const QStandardItemModel* model() const { return m_model; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A language loaded after the popup was built reaches its captions here.
    void changeEvent(QEvent* event) override;

private:
    Ui::CWStatusPopupList* ui;              // owned
    QStandardItemModel* m_model = nullptr;  // owned (child of the popup)
};
