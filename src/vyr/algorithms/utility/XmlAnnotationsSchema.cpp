/*
 * Supplies the grammar of an annotation tree as XML Schema text, held in one constant; the
 * checking itself is left to whatever validator is given the string. A document starts at root,
 * the only global element, which needs at least one group or leaf. Groups follow the same rule and
 * refer to their own type, so trees nest to any depth and end in leaves. Groups and leaves take
 * their attributes from one shared attribute group, so a change there reaches both, while root
 * declares none. Since element forms are qualified, nested elements must be in the target
 * namespace too, not just root.
 */
#include <vyr/algorithms/utility/XmlAnnotationsSchema.hpp>

namespace vyr::algorithms::utility {

// The XML declaration must directly follow the opening delimiter, because an XML parser accepts
// nothing before it, not even a line break. The raw string ends at the first closing parenthesis
// followed by the word schema and a quote, so that sequence must not occur in the text. Of the
// node attributes only name is mandatory for a validator. List attributes split at white space: "a
// b%20c" has two items, and %20 stays as written, so decoding it is the reader's task. An index of
// -1 is refused, as is a group without children. No key or keyref ties listed names to existing
// nodes.
const char* const SCHEMA = R"schema(<?xml version="1.0" encoding="UTF-8"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"
            targetNamespace="https://vyr.example.org/schemas/tagging/Annotations"
            xmlns="https://vyr.example.org/schemas/tagging/Annotations"
            elementFormDefault="qualified">

  <xsd:simpleType name="NameList">
    <xsd:list itemType="xsd:string"/>
  </xsd:simpleType>

  <xsd:simpleType name="EmptyString">
    <xsd:restriction base="xsd:string">
      <xsd:length value="0"/>
    </xsd:restriction>
  </xsd:simpleType>

  <xsd:attributeGroup name="NodeAttributes">
    <xsd:attribute name="name" type="xsd:string" use="required">
      <xsd:annotation>
        <xsd:documentation>Names of the node, separated by whitespaces. Use %20 to insert whitespaces in one name</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="index" type="xsd:nonNegativeInteger" use="optional">
      <xsd:annotation>
        <xsd:documentation>Index of the node for usage in tagger. Required.</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="threshold" type="xsd:float" use="optional">
      <xsd:annotation>
        <xsd:documentation>Defines a threshold that can be used by the tagger</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="global" type="xsd:boolean" use="optional">
      <xsd:annotation>
        <xsd:documentation>To distinguish between global image content (scenes) and local image content (objects)</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="entire_image" type="xsd:boolean" use="optional">
      <xsd:annotation>
        <xsd:documentation>This annotation can be detect locally, but is assigned to the entire image nevertheless.</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="softmax-group" type="xsd:integer" use="optional">
      <xsd:annotation>
        <xsd:documentation>Serves as a grouping for nodes where only one of them should be assigned at any point.</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="associated" type="NameList" use="optional">
      <xsd:annotation>
        <xsd:documentation>One or more names of other nodes, the node is associated with. Separated by whitespaces. Use %20 to insert whitespaces in one name</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="dismiss" type="NameList" use="optional">
      <xsd:annotation>
        <xsd:documentation>One or more names of other nodes that should be dismissed by the tagger. Use %20 to insert whitespaces in one name</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="unassignable" type="xsd:boolean" use="optional">
      <xsd:annotation>
        <xsd:documentation>Unassignable nodes are not allowed to be assigned as annotation. If not specified, node is assignable.</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
    <xsd:attribute name="hidden" type="xsd:boolean" use="optional">
      <xsd:annotation>
        <xsd:documentation>Hidden nodes are not being shown in the UI. They don't make a difference for the tagging plugin.</xsd:documentation>
      </xsd:annotation>
    </xsd:attribute>
  </xsd:attributeGroup>

  <xsd:complexType name="Leaf">
    <xsd:annotation>
      <xsd:documentation>A leaf node.</xsd:documentation>
    </xsd:annotation>
    <xsd:attributeGroup ref="NodeAttributes"/>
  </xsd:complexType>

  <xsd:complexType name="Group">
    <xsd:annotation>
      <xsd:documentation>A group node. Contains one or more children. Each can be of type Group or Leaf. Contains attributes index (optional) and name.</xsd:documentation>
    </xsd:annotation>
    <xsd:choice minOccurs="1" maxOccurs="unbounded">
      <xsd:element name="group" type="Group">
        <xsd:annotation>
          <xsd:documentation>Group nodes</xsd:documentation>
        </xsd:annotation>
      </xsd:element>
      <xsd:element name="leaf" type="Leaf">
        <xsd:annotation>
          <xsd:documentation>Leaf nodes</xsd:documentation>
        </xsd:annotation>
      </xsd:element>
    </xsd:choice>
    <xsd:attributeGroup ref="NodeAttributes"/>
  </xsd:complexType>

  <xsd:complexType name="Root">
    <xsd:annotation>
      <xsd:documentation>Root of the tree. Contains one or more children. Each can be of type Group or Leaf.</xsd:documentation>
    </xsd:annotation>
    <xsd:choice minOccurs="1" maxOccurs="unbounded">
      <xsd:element name="group" type="Group">
        <xsd:annotation>
          <xsd:documentation>Group nodes</xsd:documentation>
        </xsd:annotation>
      </xsd:element>
      <xsd:element name="leaf" type="Leaf">
        <xsd:annotation>
          <xsd:documentation>Leaf nodes</xsd:documentation>
        </xsd:annotation>
      </xsd:element>
    </xsd:choice>
  </xsd:complexType>

  <xsd:element name="root" type="Root"/>
</xsd:schema>
)schema";

}  // namespace vyr::algorithms::utility
