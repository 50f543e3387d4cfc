#pragma once
// A circular doubly linked list of nodes that carry their own links. The list does not
// own its nodes.

#include <cstdint>

namespace OrvalisCore {

struct TIntrusiveListNode {
    TIntrusiveListNode* previous = nullptr;
    TIntrusiveListNode* next = nullptr;
};

class TIntrusiveList {
public:
    TIntrusiveListNode* Head() const { return iHead; }
    // The node before the head: the end of the list.
    TIntrusiveListNode* Tail() const { return iHead ? iHead->previous : nullptr; }
    int32_t Count() const { return iCount; }

    // Links node in front of before (null: at the end); node becomes the head when
    // before is the head.
    void InsertBefore(TIntrusiveListNode* node, TIntrusiveListNode* before = nullptr) {
        bool newHead = !iHead || before == iHead;
        Link(node, before);
        if (newHead) iHead = node;
    }
    // The same, except that the head changes only when the list was empty.
    void Append(TIntrusiveListNode* node, TIntrusiveListNode* before = nullptr) {
        bool wasEmpty = !iHead;
        Link(node, before);
        if (wasEmpty) iHead = node;
    }
    void Remove(TIntrusiveListNode* node) {
        if (node->next == node) {
            iHead = nullptr;
        } else {
            node->previous->next = node->next;
            node->next->previous = node->previous;
            if (node == iHead) iHead = node->next;
        }
        node->previous = node->next = nullptr;
        --iCount;
    }

private:
    void Link(TIntrusiveListNode* node, TIntrusiveListNode* before) {
        if (!iHead) {
            node->previous = node->next = node;
        } else {
            if (!before) before = iHead;
            node->next = before;
            node->previous = before->previous;
            before->previous->next = node;
            before->previous = node;
        }
        ++iCount;
    }

    TIntrusiveListNode* iHead = nullptr;
    int32_t iCount = 0;
};

}  // namespace OrvalisCore
