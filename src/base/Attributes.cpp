#include "base/Attributes.h"

#include <algorithm>
#include <cstring>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

// An item of a label-and-attributes text as positions in code units. For the label
// start and valueStart are 0; an absent key has all three at the length.
struct Item {
    size_t start;       // the key
    size_t valueStart;  // after the '=', or the end of the key when there is none
    size_t end;         // the next zero unit or the end
    bool hasEquals;
};

size_t NextZero(const uint16_t* data, size_t from, size_t length) {
    return size_t(std::find(data + from, data + length, uint16_t(0)) - data);
}

// Keys compare by exact code units; a key part ends at its first '=' or zero unit. With
// quick set a key is only sought in a text at least three units longer than the key: a
// shorter text can only hold it with an empty value.
Item FindItem(const MString& text, const MString& key, bool quick) {
    const uint16_t* d = text.Data();
    const size_t n = text.Length();
    if (key.IsEmpty()) return {0, 0, NextZero(d, 0, n), false};
    const size_t k = key.Length();
    if (!quick || n >= k + 3) {
        for (size_t i = NextZero(d, 0, n); i < n;) {
            const size_t keyStart = ++i;
            while (i < n && d[i] != '=' && d[i] != 0) ++i;
            const size_t keyEnd = i;
            const size_t itemEnd = NextZero(d, keyEnd, n);
            if (keyEnd - keyStart == k && std::equal(d + keyStart, d + keyEnd, key.Data())) {
                bool hasEquals = keyEnd < itemEnd;
                return {keyStart, hasEquals ? keyEnd + 1 : keyEnd, itemEnd, hasEquals};
            }
            i = itemEnd;
        }
    }
    return {n, n, n, false};
}

bool Contains(const MString& text, uint16_t unit) {
    return std::find(text.Data(), text.Data() + text.Length(), unit) != text.Data() + text.Length();
}

}  // namespace

Text MString::Attribute(const MString& key) const {
    Item item = FindItem(*this, key, true);
    if (item.valueStart >= item.end) return Text();
    return Text(Data() + item.valueStart, item.end - item.valueStart);
}

bool MString::NextAttribute(size_t& position, Text& key, Text& value) const {
    key = Text();
    value = Text();
    const uint16_t* d = Data();
    const size_t n = Length();
    if (position >= n) return false;
    size_t i = position;
    if (position > 0) {
        while (i < n && d[i] != '=' && d[i] != 0) ++i;
        key = Text(d + position, i - position);
        if (i < n && d[i] == '=') ++i;
    }
    const size_t valueEnd = NextZero(d, i, n);
    value = Text(d + i, valueEnd - i);
    position = valueEnd < n ? valueEnd + 1 : n;
    return true;
}

void MString::SetAttribute(const MString& key, const MString& value) {
    if (Contains(key, '=') || Contains(key, 0)) throw Result(ErrorCode::InvalidArgument);
    if (!IsWritable()) return;
    // Values cannot hold zero units: they would split the item.
    String cleaned;
    const MString* v = &value;
    if (Contains(value, 0)) {
        for (size_t i = 0; i < value.Length(); ++i)
            if (value[i] != 0) cleaned.Append(value[i]);
        v = &cleaned;
    }
    if (v->IsEmpty()) {
        Item item = FindItem(*this, key, true);
        if (item.start < item.end)
            Replace(item.start == 0 ? 0 : item.start - 1, item.end, static_cast<const uint16_t*>(nullptr), 0);
        return;
    }
    Item item = FindItem(*this, key, false);
    if (item.valueStart < item.end) {
        Replace(item.valueStart, item.end, *v);
    } else if (key.IsEmpty()) {
        Replace(0, 0, *v);  // an empty label
    } else if (item.start < item.end) {
        // The key is there with an empty value: fill it in place.
        size_t at = item.end;
        if (!item.hasEquals) {
            const uint16_t equals = '=';
            Replace(at, at, &equals, 1);
            ++at;
        }
        Replace(at, at, *v);
    } else {
        Append(uint16_t(0));
        Append(key);
        Append(uint16_t('='));
        Append(*v);
    }
}

size_t AppendKeyValue(String& list, const MString& key, const MString& value, size_t& count, size_t maxCount) {
    if (count >= maxCount || value.IsEmpty()) return count;
    if (count > 0) list.Append(u", ");
    if (!key.IsEmpty()) {
        list.Append(key);
        list.Append(uint16_t('='));
    }
    list.Append(value);
    return ++count;
}

}  // namespace OrvalisCore
