/*
 * Builds an endless action that sets a label to four numbered dictionary texts in turn, with a
 * pause after each.
 */
#include "localize/ConnectingText.h"

#include "localize/DictDravik.h"

namespace ConnectingText {

zen::Ptr<zen::RepeatForever> Cycle(zen::SystemLabel* label, const std::string& keyPrefix)
{
    // keyPrefix may be held by reference because show runs only within this function; the inner
    // lambda runs later and so keeps its own copy of key. The text is looked up at each step.
    auto show = [label, &keyPrefix](int n) {
        std::string key = keyPrefix + std::to_string(n);
        return zen::Call::create([label, key] { label->setString(DictDravik::getInstance()->Find(key)); });
    };
    return zen::RepeatForever::create(zen::Sequence::create({
        show(1),
        zen::Delay::create(0.2),
        show(2),
        zen::Delay::create(0.5),
        show(3),
        zen::Delay::create(0.4),
        show(4),
        zen::Delay::create(0.2),
    }));
}

} // namespace ConnectingText
