/*
 * Turns a composed query's state (filter tree, sort keys, limit, offset) into one SELECT whose
 * filter values are bound rather than written into the text. The composing steps only record
 * state, and the full-row, count and single-row forms all end in the longer BuildSelect. That one
 * writes the clauses in the order SQL requires while the translator collects the filter's values,
 * then hands text and values to the database.
 */
#include "mapping/RecordQuery.h"

#include <fmt/format.h>

#include "mapping/MappingErrors.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"

namespace quillmere::mapping {

namespace {

// The statement layer binds single values only; a sequence or an object standing for a placeholder
// (a constant container, a constant owner compared directly) cannot be bound.
std::vector<Value> BindableValues(const QueryArguments& arguments) {
    std::vector<Value> values;
    values.reserve(arguments.size());
    for (const auto& argument : arguments) {
        // AsValue gives null for an argument that is not a single value, and the whole statement
        // is then refused before it is built.
        const Value* value = argument.AsValue();
        if (!value)
            throw NotSupportedError(fmt::format("The query value {} cannot be bound", argument.ToText()));
        values.push_back(*value);
    }
    return values;
}

}  // namespace

// The query keeps only a pointer to the returned map, so the map must outlive every query made
// over it.
const RecordTableMap& RecordQueryBase::MapOf(RecordDatabase& database, const RecordDescription& recordType) {
    return database.MapType(recordType, MappingOptions::None);
}

const ExpressionPtr& RecordQueryBase::PredicateBody(const ExpressionPtr& predicate) {
    // A null predicate is refused here too, so callers may dereference the result's owner freely.
    if (!predicate || predicate->Kind() != ExpressionKind::Function)
        throw NotSupportedError(std::string(querysql::FunctionRequiredMessage));
    return predicate->Body();
}

// Builds a new node over the old tree instead of changing it, so queries copied earlier keep their
// own filter. Predicates a, b, c given in turn become (a AND b) AND c.
void RecordQueryBase::AndFilter(ExpressionPtr expression) {
    if (!filter_) {
        filter_ = std::move(expression);
        return;
    }
    // Later predicates nest to the right of earlier ones, so the earlier values are bound first.
    filter_ = QueryExpression::Binary(ExpressionKind::ConditionalAnd, filter_, std::move(expression),
                                      ExpressionType::OfValue(ValueTypeOf<bool>()));
}

void RecordQueryBase::AppendSortKey(const ExpressionPtr& key, bool ascending) {
    const ExpressionPtr* body = &PredicateBody(key);
    // Only one Convert is peeled off; a key wrapped in two falls through to the error below.
    if ((*body)->Kind() == ExpressionKind::Convert) body = &(*body)->Operand();
    const QueryExpression& member = **body;
    // The member must sit directly on the record parameter: a member of a member has another
    // MemberAccess as its owner and is refused.
    if (member.Kind() == ExpressionKind::MemberAccess && member.Owner() &&
        member.Owner()->Kind() == ExpressionKind::Parameter) {
        // The lookup goes by property name but the column's name is stored, since that is what
        // ORDER BY needs when the two differ.
        if (const ColumnMap* column = map_->FindColumnByProperty(member.Member().Name)) {
            sortKeys_.push_back({column->Name(), ascending});
            return;
        }
    }
    throw NotSupportedError(std::string(querysql::SortKeyMessage) + key->ToText());
}

// Only stores the parts; a join is refused later, when BuildSelect runs.
void RecordQueryBase::SetJoin(std::shared_ptr<const RecordQueryBase> outer, ExpressionPtr outerKey,
                              std::shared_ptr<const RecordQueryBase> inner, ExpressionPtr innerKey,
                              ExpressionPtr result) {
    joinOuter_ = std::move(outer);
    joinOuterKey_ = std::move(outerKey);
    joinInner_ = std::move(inner);
    joinInnerKey_ = std::move(innerKey);
    joinResult_ = std::move(result);
}

std::shared_ptr<SqlStatement> RecordQueryBase::BuildSelect(std::string_view selectionList) const {
    return BuildSelect(selectionList, rowLimit_, rowOffset_, {}, {});
}

std::shared_ptr<SqlStatement> RecordQueryBase::BuildSelect(std::string_view selectionList,
                                                           std::optional<std::int64_t> limit,
                                                           std::optional<std::int64_t> offset,
                                                           std::string_view lead,
                                                           std::string_view tail) const {
    using namespace querysql;
    if (joinInner_ && joinOuter_) throw NotSupportedError(std::string(JoinMessage));

    // The lead goes before the SELECT and the tail after its last clause, which lets CountRows
    // wrap the whole statement as a subquery.
    std::string text(lead);
    text += SelectLeadText;
    text += selectionList;
    text += FromLeadText;
    text += sql::QuoteIdentifier(map_->TableName());

    QueryArguments arguments;
    if (filter_) {
        text += WhereLeadText;
        text += TranslateExpression(filter_, arguments).Text;
    }
    for (std::size_t i = 0; i < sortKeys_.size(); ++i) {
        text += i == 0 ? OrderByLeadText : SortTermSeparator;
        text += sql::QuoteIdentifier(sortKeys_[i].ColumnName);
        if (!sortKeys_[i].Ascending) text += DescendingSuffix;
    }
    if (limit) {
        text += LimitLeadText;
        text += std::to_string(*limit);
    }
    if (offset) {
        // With an offset of 5 and no limit the text ends in " LIMIT -1 OFFSET 5".
        if (!limit) text += NoLimitText;
        text += OffsetLeadText;
        text += std::to_string(*offset);
    }
    text += tail;
    return database_->BuildStatement(std::move(text), BindableValues(arguments));
}

// Wraps the query as "SELECT COUNT(*) FROM (SELECT 1 FROM ...)". A limit placed beside COUNT(*)
// itself would cut the single result row, not the rows counted.
std::int32_t RecordQueryBase::CountRows() const {
    std::string lead(querysql::SelectLeadText);
    lead += querysql::CountSelection;
    lead += querysql::CountSourceLeadText;
    return BuildSelect(querysql::CountedRowsSelection, rowLimit_, rowOffset_, lead, sql::CloseParenText)
        ->ReadScalar<std::int32_t>();
}

std::shared_ptr<SqlStatement> RecordQueryBase::BuildRowSelect(std::int32_t index) const {
    if (index < 0) throw ArgumentError(std::string(querysql::NegativeIndexMessage), "index");
    // SQLite takes a negative offset as none and a negative limit as no bound.
    const std::int64_t skipped = rowOffset_ && *rowOffset_ > 0 ? *rowOffset_ : 0;
    // With a limit of 3 the valid indexes are 0 to 2, so index 3 asks for LIMIT 0 and reads
    // nothing instead of a row outside the query.
    const bool beyondLimit = rowLimit_ && *rowLimit_ >= 0 && index >= *rowLimit_;
    std::optional<std::int64_t> offset;
    // The sum is made in 64 bits, so a large offset plus a large index cannot overflow. Offset 5
    // and index 2 give OFFSET 7; index 0 without an offset writes no OFFSET at all.
    if (rowOffset_ || index > 0) offset = skipped + index;
    return BuildSelect(querysql::AllColumnsSelection, beyondLimit ? 0 : 1, offset, {}, {});
}

void RecordQueryBase::ThrowNoRow() { throw InvalidOperationError(std::string(querysql::NoRowMessage)); }

}  // namespace quillmere::mapping
