[playlist]
numberofentries=3
File1=https://ice1.stream.example.org/groove-128-mp3
Title1=Groove (#1): ambient beats
Length1=-1
File2=http://ice2.stream.example.org/groove-128-mp3
Title2=Groove (#2): ambient beats
Length2=-1
File3=https://ice3.stream.example.org/groove-128-aac?listening-from=pls
Title3=Groove (#3): ambient beats
Length3=-1
Version=2
