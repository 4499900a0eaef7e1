#pragma once

#include <QList>

// Describes a relationship between an owner P with a to-many list of C and the members' to-one link
// back to their owner. The store keeps both sides consistent (Store::setOwner). The list keeps its
// order; for an unordered relationship that order is only the set's iteration order. `List` is a QList of
// the members or a MemberList.
template <class P, class C, class List = QList<C*>> struct OneToMany {
    P* C::*owner;
    List P::*members;
    const char* ownerKey;
    const char* membersKey;
};
