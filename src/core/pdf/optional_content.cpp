#include "optional_content.h"

void carryOptionalContent(QPDF& source, ForeignCopier& into) {
    QPDFObjectHandle properties = source.getRoot().getKey("/OCProperties");
    if (!properties.isDictionary())
        return;
    QPDFObjectHandle groups = properties.getKey("/OCGs");
    // Without a list of groups a reader ignores the configuration and shows
    // everything, in the source as well.
    if (!groups.isArray())
        return;
    QPDFObjectHandle carried = QPDFObjectHandle::newDictionary();
    // Every group, used by the copied pages or not: /D and /Configs may name
    // any of them, and a configuration must only name listed groups.
    carried.replaceKey("/OCGs", into.copy(groups));
    if (QPDFObjectHandle defaults = properties.getKey("/D"); defaults.isDictionary())
        carried.replaceKey("/D", into.copy(defaults));
    else
        carried.replaceKey("/D", QPDFObjectHandle::newDictionary());
    if (QPDFObjectHandle configs = properties.getKey("/Configs"); configs.isArray())
        carried.replaceKey("/Configs", into.copy(configs));
    into.target().getRoot().replaceKey("/OCProperties", carried);
}
