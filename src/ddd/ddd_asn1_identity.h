#pragma once

// The identity the data-file decoder takes from the ASN.1 context tags
// [1] .. [10] (ddd_asn1_identity.cpp).
// Shared by the decoder's sources and by the tests. Nothing here throws or
// stops on bad bytes: a field that cannot be read gives an empty text or 0,
// and the caller decides what an empty value means. Every function is
// reentrant.

#include "ddd/ddd_ber.h"
#include "ddd/ddd_report.h"

#include <QString>

namespace ovrant::ddd::detail {

// The field name of a context tag 1..10 ("version", "vin", ...), else empty.
QString asn1SemanticFieldName(int tag);
// Walks the node and its children (paths path + "." + index): each context tag
// [1]..[10] with a valid value fills report.asn1Identity (first valid value
// wins) and the report's field of the same name while that is empty, and adds
// one identity row.
void extractAsn1Identity(DddReport& report, const BerNode& node, const QString& path);
bool validSemanticAsn1Value(int tag, const QString& value);
// Appends one 8-key identity row to report.asn1Fields unless value is empty or
// the dataset already holds asn1FieldsRowLimit rows.
void appendAsn1SemanticField(DddReport& report, const BerNode& node, const QString& path,
                             const QString& fieldName, const QString& value);
// A universal SEQUENCE or SET with a direct child that is a context tag [1]..[10].
bool isTypedIdentityRoot(const BerNode& node);

} // namespace ovrant::ddd::detail
