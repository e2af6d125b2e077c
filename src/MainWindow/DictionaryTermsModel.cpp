/*
 * Keeps one tab's cards as a list model that can be filtered. rebuild takes every card from the
 * source function, folds each card's primary and secondary text once into m_folded (index-aligned
 * with m_all), then filter copies the matching cards into m_rows. setQuery only refolds the query
 * and refilters, so typing never refolds the cards. follow ties another model's change signals to
 * rebuild, and this model's own row signals raise the revision that get()-based views watch.
 */
#include "MainWindow/DictionaryTermsModel.h"

#include "MainWindow/DictionarySearch.h"

#include <QAbstractItemModel>

namespace murvane {

DictionaryTermsModel::DictionaryTermsModel(DictionaryTab tab, Source source, QObject *parent)
    : ListModel(parent)
    , m_tab(tab)
    , m_source(std::move(source))
{
    // The first fill runs before the revision connections exist, so it leaves the revision at 0.
    rebuild();
    const auto changed = [this] {
        ++m_revision;
        emit revisionChanged();
    };
    // Each insert, removal or data change counts separately, so one filter pass can raise the
    // revision more than once.
    connect(this, &QAbstractItemModel::rowsInserted, this, changed);
    connect(this, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(this, &QAbstractItemModel::dataChanged, this, changed);
}

QVariantMap DictionaryTermsModel::get(int row) const
{
    QVariantMap card;
    if (row < 0 || row >= m_rows.size())
        return card;
    // Keys come from roleNames, so each QML name carries the same value data() gives for it;
    // DisplayRole has no name and is absent.
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        card.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return card;
}

void DictionaryTermsModel::follow(const QAbstractItemModel &model)
{
    const auto changed = [this] { rebuild(); };
    connect(&model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&model, &QAbstractItemModel::dataChanged, this, changed);
    connect(&model, &QAbstractItemModel::modelReset, this, changed);
    connect(&model, &QAbstractItemModel::layoutChanged, this, changed);
}

void DictionaryTermsModel::setQuery(const QString &query)
{
    const QString folded = DictionarySearch::folded(query);
    // Queries are compared after folding, so typing "Cafe" after "café" changes nothing and skips
    // the refilter.
    if (folded == m_query)
        return;
    m_query = folded;
    filter();
}

void DictionaryTermsModel::rebuild()
{
    m_all = m_source();
    m_folded.clear();
    m_folded.reserve(m_all.size());
    // A card without a secondary folds to an empty string, and filter never calls matches with an
    // empty query, so such a card can only be found by its primary.
    for (const DictionaryCard &card : std::as_const(m_all))
        m_folded.append({DictionarySearch::folded(card.primary),
                         card.hasSecondary ? DictionarySearch::folded(card.secondary) : QString()});
    filter();
}

void DictionaryTermsModel::filter()
{
    if (m_query.isEmpty()) {
        // An empty query shows every card, in the source's order.
        m_rows.assign(m_all);
        return;
    }
    QList<DictionaryCard> shown;
    for (qsizetype i = 0; i < m_all.size(); ++i) {
        const auto &[first, second] = m_folded.at(i);
        // For example, the query "STRASSE" folds to "strasse" and finds the card "Straße", whose
        // folded primary is also "strasse".
        if (DictionarySearch::matches(first, m_query) || DictionarySearch::matches(second, m_query))
            shown.append(m_all.at(i));
    }
    m_rows.assign(shown);
}

int DictionaryTermsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant DictionaryTermsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DictionaryCard &card = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // DisplayRole gives the same value as PrimaryRole.
    case PrimaryRole:
        return card.primary;
    case SecondaryRole:
        return card.secondary;
    case HasSecondaryRole:
        return card.hasSecondary;
    case TagRole:
        return card.tag;
    case NoteRole:
        return card.note;
    case LearnedRole:
        return card.learned;
    case CanAcceptRole:
        return card.canAccept;
    case RemoveLabelRole:
        // Built on each call from the card's primary, for example "Remove Ravindel".
        return QStringLiteral("Remove ") + card.primary;
    default:
        return {};
    }
}

QHash<int, QByteArray> DictionaryTermsModel::roleNames() const
{
    return {{PrimaryRole, "primary"},   {SecondaryRole, "secondary"}, {HasSecondaryRole, "hasSecondary"},
            {TagRole, "tag"},           {NoteRole, "note"},           {LearnedRole, "learned"},
            {CanAcceptRole, "canAccept"}, {RemoveLabelRole, "removeLabel"}};
}

} // namespace murvane
