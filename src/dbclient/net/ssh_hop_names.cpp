#include "dbclient/net/ssh_hop_names.h"

#include "dbclient/net/tcp_dial.h"

namespace vantel::db {

namespace {

// Whether the hop was named by an alias of the SSH configuration rather than its address.
bool aliased(const sshHop& h) {
  const auto hp = splitHostPort(h.addr);
  return !hp || hp->first != h.name;
}

std::string place(const std::vector<sshHop>& chain, std::size_t i) {
  const std::size_t jumps = chain.size() - 1;
  if (i < jumps) return "jump host " + std::to_string(i + 1) + " of " + std::to_string(jumps);
  return "SSH host, after " + std::to_string(jumps) + (jumps == 1 ? " jump host" : " jump hosts");
}

// One hop as ssh's own arguments reach it: the alias, else the address.
std::string reach(const sshHop& h) { return aliased(h) ? h.name : h.addr; }

}  // namespace

std::string hopLabel(const std::vector<sshHop>& chain, std::size_t i) {
  const sshHop& h = chain[i];
  std::string out = aliased(h) ? h.name + " at " + h.addr : h.addr;
  if (chain.size() > 1) out += " (" + place(chain, i) + ")";
  return out;
}

std::string hopCommand(const std::vector<sshHop>& chain, std::size_t i) {
  std::string out = "ssh";
  for (std::size_t k = 0; k < i; ++k) out += (k == 0 ? " -J " : ",") + reach(chain[k]);
  const sshHop& h = chain[i];
  const auto hp = splitHostPort(h.addr);
  if (aliased(h) || !hp) return out + " " + h.name;
  if (hp->second != "22") out += " -p " + hp->second;
  return out + " " + hp->first;
}

}  // namespace vantel::db
