#pragma once

#include <QString>
#include <QtGlobal>

namespace ovrant::protocol {

// Why a device operation failed, so that a caller decides by kind, never by
// comparing texts.
enum class LinkFailure {
    None,
    Timeout,   // no (complete) answer within the time allowed
    Negative,  // the device refused; code holds its response code
    Protocol,  // an answer came that is not the one asked for
    Io,        // the port or the reader could not be used
    Cancelled, // the caller's stop flag ended the wait
};

// The outcome of one operation of the tachograph link, the adapter, the card
// reader or a workflow step: the kind and the text written where the failure
// happened.
struct LinkResult {
    LinkFailure kind = LinkFailure::None;
    quint8 code = 0; // the response code of a negative answer
    QString text;

    bool ok() const { return kind == LinkFailure::None; }
    bool cancelled() const { return kind == LinkFailure::Cancelled; }

    static LinkResult success() { return {}; }
    static LinkResult failure(LinkFailure kind, const QString& text, quint8 code = 0)
    {
        return {kind, code, text};
    }
};

// Copies a result's text to a caller's error, when there is one; false
// unless the result is a success.
inline bool passOn(const LinkResult& result, QString* error)
{
    if (!result.ok() && error)
        *error = result.text;
    return result.ok();
}

} // namespace ovrant::protocol
