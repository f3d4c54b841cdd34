#pragma once

namespace ovrant::documents {

// The two calibration documents. The values are stored by callers.
enum class DocumentType {
    Certificate = 0,
    Sticker = 1,
};

} // namespace ovrant::documents
