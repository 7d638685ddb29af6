// The questions the list modes ask of a union of ranges and of the items it was made of, each
// in a file of its own: the set operations, IPv4 membership by /16, and the narrowest
// item that holds an address.
#pragma once

#include "lists/indexed_ranges4.hpp"
#include "lists/narrowest_item.hpp"
#include "lists/set_operations.hpp"
