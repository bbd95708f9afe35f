// The second stage of a build: each source made into the resource the
// archive holds (a picture through the picture library, an article through
// tyset's, a configuration source through tycfg's), or taken from the
// cache when what it is made from is unchanged.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tyar/tyar_archive.h"
#include "tyissue/issue_cache.h"
#include "tyissue/issue_sources.h"

namespace tyissue_tool {

// Makes p, resource `name`, counting in *made what was not in the cache.
// A section lists its articles by their front matter's title and byline
// where its entries give none: the articles are found in *all. Never
// throws for a fault of the sources: each goes to *m.
void make_product(const std::string& name, product* p, const issue_paths& at,
                  product_cache* cache, build_messages* m, size_t* made,
                  const std::map<std::string, product>* all = nullptr);

// The pictures drawn from the issue's names (issue_art.h) that neither the
// folder nor the generator gives, drawn from the names menu.toml and the
// section.toml files hold now; after every other product is made.
void add_named_pictures(const issue_paths& at,
                        std::map<std::string, product>* products);

// The music issue.toml names, as the product "assets/music": found in the
// issue's folder, else in the generator's output.
void add_music(const issue_paths& at, const issue_file& issue,
               issue_sources* sources, build_messages* m);

// When the archive of these resources is over the reader's memory budget
// because of the music (the rest fits), says so against the music's file
// with the room there is, and returns true.
bool music_over_budget(const std::vector<tyar_tool::resource>& resources,
                       const std::map<std::string, product>& products,
                       build_messages* m);

} // namespace tyissue_tool
