#pragma once

#include <QList>

// Describes a relationship between an owner P with a to-many list of C and the members' to-one link
// back to their owner. The store keeps both sides consistent (Store::setOwner). The list keeps its
// order; for an unordered relationship that order is only the set's iteration order. `List` is a QList of
// the members or a MemberList.
template <class P, class C, class List = QList<C*>> struct OneToMany {
    // The member's link to its owner: its field, else none and the two functions after the keys, which
    // read and set a link that most members leave empty and hold apart.
    P* C::*owner;
    List P::*members;
    const char* ownerKey;
    const char* membersKey;
    P* (*ownerOf)(const C& member) = nullptr;
    void (*setOwnerOf)(C& member, P* owner) = nullptr;

    P* ownerOfMember(const C& member) const { return owner ? member.*owner : ownerOf(member); }
    void link(C& member, P* to) const
    {
        if (owner) {
            member.*owner = to;
        } else {
            setOwnerOf(member, to);
        }
    }
};
