#pragma once
// The cards of one dictionary tab as the page's grid shows them, narrowed by the search: the
// merged words, the replacement or shortcut rules, or the corrections waiting for review. It
// follows the typed list models it is made over; the page acts through them.

#include "App/Lists/ListModel.h"
#include "MainWindow/DictionaryTab.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <qqmlregistration.h>

#include <functional>
#include <utility>

class QAbstractItemModel;

namespace murvane {

struct DictionaryCard {
    QString primary;
    // Shown after an arrow when present, even empty.
    QString secondary;
    bool hasSecondary = false;
    QString tag;
    QString note;
    // A learned word; a rule or a word otherwise.
    bool learned = false;
    // A correction under review: its id, and whether it can become a replacement.
    QUuid eventId;
    bool canAccept = false;

    bool operator==(const DictionaryCard &) const = default;
};

class DictionaryTermsModel final : public ListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dictionary page's model")
    // Goes up with every change of the rows, for views that read them by row (get()).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Roles {
        PrimaryRole = Qt::UserRole + 1,
        SecondaryRole,
        HasSecondaryRole,
        TagRole,
        NoteRole,
        LearnedRole,
        CanAcceptRole,
        RemoveLabelRole, // what a screen reader says for the card's remove button
    };
    Q_ENUM(Roles)

    using Source = std::function<QList<DictionaryCard>()>;

    DictionaryTermsModel(DictionaryTab tab, Source source, QObject *parent = nullptr);

    DictionaryTab tab() const { return m_tab; }
    // Rebuilds whenever `model` announces a change.
    void follow(const QAbstractItemModel &model);

    // Already trimmed of spaces and tabs; empty shows every card.
    void setQuery(const QString &query);
    // Takes the source's cards again.
    void rebuild();

    const QList<DictionaryCard> &cards() const { return m_rows.items(); }
    const DictionaryCard &card(int row) const { return m_rows.at(row); }
    // Before the search narrows them.
    int totalCount() const { return int(m_all.size()); }
    int revision() const { return m_revision; }
    // The card at `row` by role name; empty outside the rows.
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void revisionChanged();

private:
    void filter();

    const DictionaryTab m_tab;
    const Source m_source;
    QList<DictionaryCard> m_all;
    // Per card of m_all: its searched texts, folded (the second empty when it has none).
    QList<std::pair<QString, QString>> m_folded;
    QString m_query;
    int m_revision = 0;
    ListRows<DictionaryCard> m_rows{*this};
};

} // namespace murvane
