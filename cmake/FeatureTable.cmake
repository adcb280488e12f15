# Makes the managed camera module's feature table from the camera library's Features.def, so that
# the features are declared once: the table itself, and the wrappers' typed properties, each over
# the by-name calls. The GigE group's features are ManagedGigECamera's, every other one the base's.
# Run with -DINPUT=<Features.def> -DOUTPUT=<FeatureTable.cs>.
file(STRINGS "${INPUT}" lines REGEX "^ORVIX_FEATURE\\(")
set(constants "")
set(rows "")
set(base_members "")
set(gige_members "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ORVIX_FEATURE\\(([A-Za-z0-9]+), \"([^\"]*)\", \"([^\"]*)\", ([A-Za-z]+), \"([^\"]*)\", ([A-Za-z]+), ([A-Za-z]+), ([-+.0-9e]+), ([-+.0-9e]+)\\)$")
        message(FATAL_ERROR "${INPUT}: a line not of the table's shape: ${line}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(other1 "${CMAKE_MATCH_2}")
    set(other2 "${CMAKE_MATCH_3}")
    set(type "${CMAKE_MATCH_4}")
    set(group "${CMAKE_MATCH_6}")
    set(policy "${CMAKE_MATCH_7}")
    set(unit "${CMAKE_MATCH_5}")
    set(low "${CMAKE_MATCH_8}")
    set(high "${CMAKE_MATCH_9}")
    set(key "StandardFeatures.${name}")
    if(policy STREQUAL "Clamped" OR policy STREQUAL "Checked" OR policy STREQUAL "Locked")
        set(writable TRUE)
    else()
        set(writable FALSE)
    endif()
    if(type STREQUAL "Command")
        set(member "public void ${name}() { Execute(${key}); }")
    else()
        if(type STREQUAL "Float")
            set(get "return Number(${key});")
            set(set "SetNumber(${key}, value);")
            set(cs_type "double")
        elseif(type STREQUAL "Integer")
            set(get "return (long)Number(${key});")
            set(set "SetNumber(${key}, value);")
            set(cs_type "long")
        elseif(type STREQUAL "Boolean")
            set(get "return Number(${key}) != 0;")
            set(set "SetNumber(${key}, value ? 1 : 0);")
            set(cs_type "bool")
        elseif(type STREQUAL "Enumeration" OR type STREQUAL "String")
            set(get "return Text(${key});")
            set(set "SetText(${key}, value);")
            set(cs_type "string")
        else()
            message(FATAL_ERROR "${INPUT}: ${name} has a type the wrappers do not know: ${type}")
        endif()
        if(writable)
            set(member "public ${cs_type} ${name} { get { ${get} } set { ${set} } }")
        else()
            set(member "public ${cs_type} ${name} { get { ${get} } }")
        endif()
    endif()
    if(group STREQUAL "GigE")
        string(APPEND gige_members "        ${member}\n")
    else()
        string(APPEND base_members "        ${member}\n")
    endif()
    string(APPEND constants "        public const string ${name} = \"${name}\";\n")
    string(APPEND rows "            new FeatureDescription(${name}, FeatureType.${type}, \"${unit}\", \"${group}\", WritePolicy.${policy}, ${low}, ${high}, \"${other1}\", \"${other2}\"),\n")
endforeach()
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [=[
// Made from the camera library's Features.def when the module is built; change that file instead.
using System;

namespace OrvixManaged
{
    public enum FeatureType { Integer, Float, Boolean, Enumeration, String, Command }

    // What the camera does with a value written: clamps it to the device's range, checks it,
    // checks it and refuses it while acquiring, or takes none.
    public enum WritePolicy { Clamped, Checked, Locked, ReadOnly, Command }

    public sealed class FeatureDescription
    {
        public readonly string Name;
        public readonly FeatureType Type;
        public readonly string Unit;
        public readonly string Group;
        public readonly WritePolicy Policy;
        // The interface's own limits beyond the device's: the range of a number, the length of
        // a string in High; 0 and 0 for none.
        public readonly double Low;
        public readonly double High;
        // The names devices also give it ("" for none).
        public readonly string OtherName1;
        public readonly string OtherName2;

        internal FeatureDescription(string name, FeatureType type, string unit, string group,
                                    WritePolicy policy, double low, double high, string otherName1,
                                    string otherName2)
        {
            OtherName1 = otherName1;
            OtherName2 = otherName2;
            Name = name;
            Type = type;
            Unit = unit;
            Group = group;
            Policy = policy;
            Low = low;
            High = high;
        }

        public bool Writable
        {
            get { return Policy != WritePolicy.ReadOnly && Policy != WritePolicy.Command; }
        }
    }

    /// <summary>The features the camera library's interface knows, by their standard names.</summary>
    public static class StandardFeatures
    {
@constants@
        public static readonly FeatureDescription[] All = new FeatureDescription[]
        {
@rows@        };

        // The standard name of a feature the table has under a device's own name for it; any
        // other name as it is.
        public static string StandardName(string name)
        {
            foreach (FeatureDescription feature in All)
            {
                if (name == feature.Name || (name.Length > 0 && (name == feature.OtherName1 || name == feature.OtherName2)))
                {
                    return feature.Name;
                }
            }
            return name;
        }

        // The description of a standard name; null for a name the table does not have.
        public static FeatureDescription Find(string name)
        {
            foreach (FeatureDescription feature in All)
            {
                if (string.Equals(feature.Name, name, StringComparison.Ordinal))
                {
                    return feature;
                }
            }
            return null;
        }
    }

    public abstract partial class ManagedCameraBase
    {
@base_members@    }

    public partial class ManagedGigECamera
    {
@gige_members@    }
}
]=])
