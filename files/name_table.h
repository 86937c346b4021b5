#pragma once
// A directory's entries keyed by their stored names (upper case, 8.3, at most
// 12 bytes of Shift-JIS), as the platforms' directory indexes keep them.
//
// Built for the sizes a run meets (a directory of hundreds of thousands of
// files, one lookup after another): the keys are held in place, 16 bytes
// each, in one open-addressing table, and the entries in one array, so that a
// lookup costs one hash of two words and no allocation, and adding an entry
// allocates only when the arrays grow.  Several entries may share a name (host
// names that differ only in case); they are chained from the name's slot.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos_name.h"

namespace volra::files {

// A stored name as a key: its bytes and its length, in two words.
class NameKey {
 public:
  NameKey() = default;
  // name: at most kMaxStoredNameBytes bytes (longer names have no key; see
  // fits).
  explicit NameKey(std::string_view name) {
    // Two copies of fixed size, overlapping for a name shorter than 16
    // bytes, instead of a copy of variable size.
    const std::size_t size = name.size();
    const char* bytes = name.data();
    if (size >= 8) {
      std::memcpy(bytes_, bytes, 8);
      std::memcpy(bytes_ + size - 8, bytes + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(bytes_, bytes, 4);
      std::memcpy(bytes_ + size - 4, bytes + size - 4, 4);
    } else {
      for (std::size_t i = 0; i < size; ++i) bytes_[i] = bytes[i];
    }
    bytes_[kLengthAt] = static_cast<char>(size);
  }
  [[nodiscard]] static bool fits(std::string_view name) { return name.size() <= dos::kMaxStoredNameBytes; }

  [[nodiscard]] std::string_view view() const {
    return {bytes_, static_cast<std::size_t>(static_cast<unsigned char>(bytes_[kLengthAt]))};
  }
  [[nodiscard]] std::uint64_t hash() const {
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, bytes_, 8);
    std::memcpy(&high, bytes_ + 8, 8);
    const std::uint64_t mixed = (low ^ (high * 0xc2b2ae3d27d4eb4fULL)) * 0x9e3779b97f4a7c15ULL;
    return mixed ^ (mixed >> 29);
  }
  friend bool operator==(const NameKey& a, const NameKey& b) { return std::memcmp(a.bytes_, b.bytes_, 16) == 0; }

 private:
  static constexpr std::size_t kLengthAt = 15;
  char bytes_[16] = {};
};

// The open-addressing table of keys, without the entries: which entry heads
// each name's chain.  Each slot holds the upper half of its key's hash, so
// that a probe reads an entry's key only when the halves agree and the table
// grows without reading any.  Linear probing; removal shifts the run back,
// so there are no tombstones and a table that sees many renames stays as
// fast.
class NameSlots {
 public:
  static constexpr std::uint32_t kNone = 0xffffffffU;

  // The chain head of key, or kNone; keyOf(index) gives an entry's key.
  template <typename KeyOf>
  [[nodiscard]] std::uint32_t find(const NameKey& key, KeyOf keyOf) const {
    if (slots_.empty()) return kNone;
    const std::uint32_t tag = tagOf(key);
    for (std::size_t i = home(tag);; i = next(i)) {
      const Slot slot = slots_[i];
      if (slot.head == kNone || (slot.tag == tag && keyOf(slot.head) == key)) return slot.head;
    }
  }
  // Makes entry the head of key's chain and returns the head it replaces, or
  // kNone when key had no chain.
  template <typename KeyOf>
  std::uint32_t setHead(const NameKey& key, std::uint32_t entry, KeyOf keyOf) {
    if ((used_ + 1) * 2 > slots_.size()) rebuild(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint32_t tag = tagOf(key);
    std::size_t i = home(tag);
    for (; slots_[i].head != kNone; i = next(i)) {
      if (slots_[i].tag == tag && keyOf(slots_[i].head) == key) return std::exchange(slots_[i].head, entry);
    }
    slots_[i] = Slot{entry, tag};
    ++used_;
    return kNone;
  }
  // key's chain now starts at entry (kNone: key has no chain any more).
  template <typename KeyOf>
  void replaceHead(const NameKey& key, std::uint32_t entry, KeyOf keyOf) {
    const std::uint32_t tag = tagOf(key);
    std::size_t i = home(tag);
    while (!(slots_[i].tag == tag && keyOf(slots_[i].head) == key)) i = next(i);
    if (entry != kNone) {
      slots_[i].head = entry;
      return;
    }
    // Backward shift: every later key of the run that may sit at i moves there.
    for (std::size_t j = next(i); slots_[j].head != kNone; j = next(j)) {
      const std::size_t want = home(slots_[j].tag);
      // j's key may move to i unless its home lies cyclically within (i, j].
      const bool homeBetween = i <= j ? (want > i && want <= j) : (want > i || want <= j);
      if (!homeBetween) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --used_;
  }
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }

 private:
  struct Slot {
    std::uint32_t head = kNone;
    std::uint32_t tag = 0;
  };
  static std::uint32_t tagOf(const NameKey& key) { return static_cast<std::uint32_t>(key.hash() >> 32); }
  [[nodiscard]] std::size_t home(std::uint32_t tag) const { return tag >> shift_; }
  [[nodiscard]] std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  void rebuild(std::size_t size) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    shift_ = 32;
    for (std::size_t n = size; n > 1; n /= 2) --shift_;
    for (const Slot& slot : old) {
      if (slot.head == kNone) continue;
      std::size_t i = home(slot.tag);
      while (slots_[i].head != kNone) i = next(i);
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size (16 or more), at most half used
  std::size_t used_ = 0;
  int shift_ = 28;
};

template <typename Entry>
class NameTable {
 public:
  // True when some entry has the name.
  [[nodiscard]] bool holds(std::string_view name) const { return head(name) != NameSlots::kNone; }
  // Calls visit(entry) for each entry of the name.
  template <typename Visit>
  void forEach(std::string_view name, Visit visit) const {
    for (std::uint32_t i = head(name); i != NameSlots::kNone; i = nodes_[i].next) visit(nodes_[i].entry);
  }
  // Calls visit(name, entry) for each entry of the table, in no order.
  template <typename Visit>
  void forEachEntry(Visit visit) const {
    for (const Node& node : nodes_) {
      if (node.live) visit(node.key.view(), node.entry);
    }
  }
  [[nodiscard]] std::size_t size() const { return nodes_.size() - free_.size(); }

  // Of name's entries for which isFile(entry) holds, the one whose
  // hostOf(entry) is the smallest (host names that differ only in case give
  // one DOS name); nullptr for none.  Valid until the table changes.
  template <typename IsFile, typename HostOf>
  [[nodiscard]] const Entry* smallest(std::string_view name, IsFile isFile, HostOf hostOf) const {
    const Entry* best = nullptr;
    forEach(name, [&](const Entry& entry) {
      if (isFile(entry) && (best == nullptr || hostOf(entry) < hostOf(*best))) best = &entry;
    });
    return best;
  }
  // The smallest name of an entry for which isFile(entry) holds that matches
  // pattern ("*" and "?", wildcardMatch), or of any such entry when pattern
  // is empty; the empty string for none.  Scans the whole table.
  template <typename IsFile>
  [[nodiscard]] std::string firstMatching(std::string_view pattern, IsFile isFile) const {
    std::string_view best;
    bool found = false;
    forEachEntry([&](std::string_view name, const Entry& entry) {
      if (!isFile(entry) || (found && !(name < best))) return;
      if (!pattern.empty() && !dos::wildcardMatch(pattern, name)) return;
      best = name;
      found = true;
    });
    return std::string(best);
  }

  // Adds an entry under name (at most kMaxStoredNameBytes bytes; a longer
  // name is never held, and nothing is added for one).
  void add(std::string_view name, Entry&& entry) {
    if (!NameKey::fits(name)) return;
    std::uint32_t at;
    if (free_.empty()) {
      at = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back(Node{NameKey(name), NameSlots::kNone, true, std::move(entry)});
    } else {
      at = free_.back();
      free_.pop_back();
      nodes_[at] = Node{NameKey(name), NameSlots::kNone, true, std::move(entry)};
    }
    link(at);
  }
  // The first entry of name for which which(entry) holds is given the name
  // newName and changed by change(entry), in place.  False when there is
  // none.
  template <typename Which, typename Change>
  bool rename(std::string_view name, Which which, std::string_view newName, Change change) {
    const std::uint32_t at = find(name, which);
    if (at == NameSlots::kNone || !NameKey::fits(newName)) return false;
    unlink(at);
    nodes_[at].key = NameKey(newName);
    change(nodes_[at].entry);
    link(at);
    return true;
  }
  // Removes the first entry of name for which which(entry) holds.
  template <typename Which>
  void remove(std::string_view name, Which which) {
    const std::uint32_t at = find(name, which);
    if (at == NameSlots::kNone) return;
    unlink(at);
    nodes_[at].live = false;
    nodes_[at].entry = Entry{};
    free_.push_back(at);
  }
  // Room for entries entries: the array only, whose pages are touched as
  // it fills (the table of keys grows with the names actually added).
  void reserve(std::size_t entries) { nodes_.reserve(entries); }
  void clear() {
    nodes_.clear();
    free_.clear();
    slots_.clear();
  }

 private:
  struct Node {
    NameKey key;
    std::uint32_t next;  // the next entry of the same name, or kNone
    bool live;
    Entry entry;
  };

  [[nodiscard]] auto keyOf() const {
    return [this](std::uint32_t i) -> const NameKey& { return nodes_[i].key; };
  }
  [[nodiscard]] std::uint32_t head(std::string_view name) const {
    return NameKey::fits(name) ? slots_.find(NameKey(name), keyOf()) : NameSlots::kNone;
  }
  template <typename Which>
  [[nodiscard]] std::uint32_t find(std::string_view name, Which which) const {
    std::uint32_t i = head(name);
    while (i != NameSlots::kNone && !which(nodes_[i].entry)) i = nodes_[i].next;
    return i;
  }
  void link(std::uint32_t at) { nodes_[at].next = slots_.setHead(nodes_[at].key, at, keyOf()); }
  void unlink(std::uint32_t at) {
    const NameKey& key = nodes_[at].key;
    const std::uint32_t first = slots_.find(key, keyOf());
    if (first == at) {
      slots_.replaceHead(key, nodes_[at].next, keyOf());
      return;
    }
    std::uint32_t i = first;
    while (nodes_[i].next != at) i = nodes_[i].next;
    nodes_[i].next = nodes_[at].next;
  }

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_;  // dead nodes, to be used again
  NameSlots slots_;
};

}  // namespace volra::files
